#!/usr/bin/env python3
"""Checks that every C++ file of ours includes the standard and system headers of what it names.
The build compiles files in batches and after precompiled standard headers, and a system header
may bring in another by the way: a file that names std::vector or AT_FDCWD without its header
compiles there, and fails where the batch, the precompiled headers or the system's headers
differ. The names below are those whose header is certain; a name counts only where the file's
code spells it out (comments and literals are left out). A source file may lean on its own
header: the first it includes, whose name begins the file's (r_dbase.h for r_dbase_values.cpp).
Usage: includes_check.py [files...] (default: the whole tree)."""
import os
import re
import sys

ROOT = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
FOLDERS = ["platform", "core", "imaging", "storage", "astro", "geometry", "drawing", "ui", "clock", "saver",
           "data", "tests", "bench"]

# The C library's headers under both names.
SAME = {"stdint.h": "cstdint", "stdlib.h": "cstdlib", "string.h": "cstring", "stdio.h": "cstdio",
        "math.h": "cmath", "errno.h": "cerrno", "limits.h": "climits", "stddef.h": "cstddef",
        "time.h": "ctime", "assert.h": "cassert", "ctype.h": "cctype", "inttypes.h": "cinttypes",
        "stdarg.h": "cstdarg", "setjmp.h": "csetjmp", "locale.h": "clocale", "float.h": "cfloat",
        "signal.h": "csignal"}


def names(text):
    return text.split()


# header: {"std": names after std::, "call": functions called unqualified or as ::name(),
#          "sys": functions called only as ::name() (their bare names are common words),
#          "word": identifiers anywhere, "also": headers that make them certain as well}
# The standard's "also" is its own word (std::begin with any container, <compare> with most);
# POSIX's is where it says a header shall define the type.
TABLE = {
    "vector": {"std": names("vector")},
    "string": {"std": names("string u16string u32string wstring to_string stoi stol stoll stoul stoull stod "
                            "stof getline")},
    "string_view": {"std": names("string_view u16string_view u32string_view")},
    "memory": {"std": names("unique_ptr shared_ptr weak_ptr make_unique make_shared enable_shared_from_this "
                            "allocate_shared static_pointer_cast dynamic_pointer_cast addressof align")},
    "functional": {"std": names("function invoke bind_front reference_wrapper ref cref mem_fn not_fn greater less "
                                "greater_equal less_equal equal_to not_equal_to plus minus multiplies identity "
                                "bit_and bit_or logical_and logical_or negate")},
    "optional": {"std": names("optional nullopt make_optional nullopt_t bad_optional_access")},
    "map": {"std": names("map multimap")},
    "set": {"std": names("set multiset")},
    "unordered_map": {"std": names("unordered_map unordered_multimap")},
    "unordered_set": {"std": names("unordered_set unordered_multiset")},
    "array": {"std": names("array to_array")},
    "span": {"std": names("span dynamic_extent as_bytes as_writable_bytes")},
    "deque": {"std": names("deque")},
    "list": {"std": names("list")},
    "queue": {"std": names("queue priority_queue")},
    "stack": {"std": names("stack")},
    "bitset": {"std": names("bitset")},
    "utility": {"std": names("pair make_pair move forward swap exchange as_const in_place in_place_t declval "
                             "index_sequence make_index_sequence integer_sequence cmp_less cmp_equal "
                             "cmp_greater cmp_less_equal cmp_greater_equal in_range to_underlying "
                             "piecewise_construct")},
    "tuple": {"std": names("tuple make_tuple tie apply tuple_size tuple_element forward_as_tuple tuple_cat "
                           "ignore")},
    "variant": {"std": names("variant visit holds_alternative get_if monostate variant_size")},
    "any": {"std": names("any any_cast")},
    "algorithm": {"std": names("sort stable_sort min max minmax clamp find find_if find_if_not find_end "
                               "find_first_of count count_if copy copy_n copy_if fill fill_n reverse unique "
                               "remove_if replace replace_if transform any_of all_of none_of "
                               "lower_bound upper_bound equal_range binary_search min_element max_element "
                               "minmax_element search search_n mismatch equal rotate partition "
                               "stable_partition nth_element partial_sort for_each for_each_n "
                               "lexicographical_compare is_sorted is_sorted_until set_difference "
                               "set_intersection set_union set_symmetric_difference includes generate "
                               "generate_n shuffle adjacent_find is_permutation merge inplace_merge "
                               "move_backward copy_backward push_heap pop_heap make_heap sort_heap "
                               "reverse_copy rotate_copy unique_copy remove_copy replace_copy "
                               "partition_point is_partitioned iter_swap swap_ranges ranges")},
    "numeric": {"std": names("accumulate iota reduce inner_product partial_sum adjacent_difference gcd lcm "
                             "midpoint transform_reduce exclusive_scan inclusive_scan")},
    "limits": {"std": names("numeric_limits")},
    "numbers": {"std": names("numbers")},
    "thread": {"std": names("thread this_thread jthread")},
    "mutex": {"std": names("mutex recursive_mutex timed_mutex lock_guard unique_lock scoped_lock once_flag "
                           "call_once try_lock defer_lock adopt_lock try_to_lock")},
    "shared_mutex": {"std": names("shared_mutex shared_lock shared_timed_mutex")},
    "condition_variable": {"std": names("condition_variable condition_variable_any cv_status")},
    "atomic": {"std": names("atomic atomic_flag memory_order memory_order_relaxed memory_order_acquire "
                            "memory_order_release memory_order_acq_rel memory_order_seq_cst "
                            "atomic_thread_fence atomic_ref")},
    "future": {"std": names("future promise async packaged_task launch shared_future future_status")},
    "chrono": {"std": names("chrono")},
    "ratio": {"std": names("ratio milli micro nano kilo mega centi deci ratio_multiply ratio_divide")},
    "filesystem": {"std": names("filesystem")},
    "fstream": {"std": names("ifstream ofstream fstream basic_ifstream basic_ofstream basic_fstream filebuf")},
    "sstream": {"std": names("ostringstream istringstream stringstream stringbuf")},
    "iostream": {"std": names("cout cerr clog cin wcout wcerr")},
    "istream": {"std": names("istream ws"), "also": {"iostream", "sstream", "fstream", "iosfwd"}},
    "ostream": {"std": names("ostream endl flush ends"), "also": {"iostream", "sstream", "fstream", "iosfwd"}},
    "ios": {"std": names("hex dec oct fixed scientific hexfloat defaultfloat boolalpha noboolalpha showpoint "
                         "noshowpoint showpos uppercase nouppercase left right internal ios_base ios "
                         "streamsize"),
            "also": {"iostream", "istream", "ostream", "sstream", "fstream", "iomanip"}},
    "iomanip": {"std": names("setw setprecision setfill quoted put_time get_time setbase")},
    "charconv": {"std": names("to_chars from_chars chars_format to_chars_result from_chars_result")},
    "system_error": {"std": names("error_code error_category system_category generic_category system_error "
                                  "make_error_code error_condition errc")},
    "stdexcept": {"std": names("runtime_error logic_error invalid_argument out_of_range length_error "
                               "range_error overflow_error domain_error underflow_error")},
    "exception": {"std": names("exception_ptr current_exception rethrow_exception make_exception_ptr terminate "
                               "uncaught_exceptions nested_exception set_terminate rethrow_if_nested "
                               "throw_with_nested bad_exception")},
    # std::exception itself is the base of what these headers declare
    "exception class": {"std": names("exception"),
                        "also": {"exception", "stdexcept", "new", "typeinfo", "system_error", "future"}},
    "new": {"std": names("bad_alloc nothrow launder bad_array_new_length align_val_t")},
    "random": {"std": names("mt19937 mt19937_64 random_device uniform_int_distribution uniform_real_distribution "
                            "normal_distribution default_random_engine minstd_rand bernoulli_distribution "
                            "discrete_distribution seed_seq generate_canonical")},
    "regex": {"std": names("regex regex_match regex_search regex_replace smatch cmatch sregex_iterator wregex")},
    "type_traits": {"std": names("is_same_v is_same enable_if_t enable_if decay_t decay remove_cv_t "
                                 "remove_reference_t remove_cvref_t is_integral_v is_floating_point_v "
                                 "is_signed_v is_unsigned_v underlying_type_t underlying_type is_enum_v "
                                 "is_trivially_copyable_v is_arithmetic_v conditional_t is_pointer_v "
                                 "is_invocable_v invoke_result_t is_constant_evaluated make_unsigned_t "
                                 "make_signed_t is_base_of_v is_convertible_v integral_constant true_type "
                                 "false_type is_standard_layout_v is_trivial_v is_empty_v "
                                 "is_nothrow_move_constructible_v is_default_constructible_v "
                                 "is_copy_constructible_v is_move_constructible_v is_const_v is_reference_v "
                                 "is_lvalue_reference_v add_const_t remove_pointer_t remove_const_t "
                                 "common_type_t is_class_v is_function_v type_identity_t")},
    "compare": {"std": names("strong_ordering weak_ordering partial_ordering compare_three_way "
                             "common_comparison_category_t three_way_comparable"),
                "also": {"utility", "string", "string_view", "vector", "map", "set", "array", "tuple",
                         "optional", "variant", "chrono", "filesystem", "unordered_map", "unordered_set",
                         "deque", "list", "forward_list", "memory", "iterator", "system_error", "thread",
                         "coroutine", "ranges", "typeindex", "stack", "queue", "bitset"}},
    "bit": {"std": names("bit_cast popcount countl_zero countr_zero countl_one countr_one bit_width "
                         "has_single_bit rotl rotr bit_ceil bit_floor endian byteswap")},
    "source_location": {"std": names("source_location")},
    "iterator": {"std": names("back_inserter inserter front_inserter next prev advance distance "
                              "istreambuf_iterator ostreambuf_iterator istream_iterator ostream_iterator "
                              "make_move_iterator reverse_iterator iterator_traits move_iterator "
                              "back_insert_iterator random_access_iterator_tag forward_iterator_tag "
                              "contiguous_iterator input_iterator_tag")},
    # std::begin, std::end, std::size and std::data come with every container and string
    "iterator access": {"std": names("begin end cbegin cend rbegin rend size ssize data empty"),
                        "also": {"iterator", "array", "deque", "forward_list", "list", "map", "regex", "set",
                                 "span", "string", "string_view", "unordered_map", "unordered_set",
                                 "vector"}},
    "initializer_list": {"std": names("initializer_list"),
                         "also": {"vector", "string", "map", "set", "array", "deque", "list", "forward_list",
                                  "unordered_map", "unordered_set", "algorithm", "utility", "valarray",
                                  "random", "regex", "queue", "stack"}},
    "locale": {"std": names("locale use_facet has_facet isalpha_l")},
    "typeinfo": {"std": names("type_info bad_cast bad_typeid"), "word": names("typeid")},
    "typeindex": {"std": names("type_index")},
    "complex": {"std": names("complex")},
    "valarray": {"std": names("valarray")},
    "cstdint": {"std": names("int8_t int16_t int32_t int64_t uint8_t uint16_t uint32_t uint64_t intptr_t "
                             "uintptr_t intmax_t uintmax_t int_least8_t int_fast32_t uint_least32_t "
                             "uint_fast32_t int_least64_t uint_least64_t"),
                "word": names("int8_t int16_t int32_t int64_t uint8_t uint16_t uint32_t uint64_t intptr_t "
                              "uintptr_t intmax_t uintmax_t INT8_MIN INT8_MAX INT16_MIN INT16_MAX INT32_MIN "
                              "INT32_MAX INT64_MIN INT64_MAX UINT8_MAX UINT16_MAX UINT32_MAX UINT64_MAX "
                              "SIZE_MAX INTPTR_MAX UINTPTR_MAX INT64_C UINT64_C"),
                "also": {"cinttypes"}},
    "cstddef": {"std": names("byte max_align_t to_integer"), "word": names("offsetof")},
    "cstring": {"std": names("memcpy memmove memset memcmp memchr strlen strcmp strncmp strchr strrchr strstr "
                             "strcpy strncpy strerror strcat strspn strcspn strtok strpbrk"),
                "call": names("memcpy memmove memset memcmp memchr strlen strcmp strncmp strchr strrchr strstr "
                              "strerror strerror_r strdup strndup strnlen strsignal memmem")},
    "strings.h": {"call": names("strcasecmp strncasecmp"), "also": {"cstring"}},
    "cstdio": {"std": names("snprintf printf fprintf sprintf sscanf fopen fclose fread fwrite fflush fseek "
                            "ftell fputs puts putchar fgets remove rename FILE perror tmpfile setvbuf vsnprintf "
                            "fputc fgetc getc ungetc rewind feof ferror fscanf vfprintf"),
               "call": names("snprintf printf fprintf sscanf fopen fclose fread fwrite fflush fputs fgets perror "
                             "renameat renameat2 "
                             "vsnprintf fdopen popen pclose fileno fputc fgetc feof ferror fscanf getline "
                             "open_memstream fmemopen"),
               "sys": names("rename remove"),
               "word": names("stderr stdout stdin EOF BUFSIZ")},
    "cstdlib": {"std": names("getenv strtol strtoul strtoll strtoull strtod strtof strtold atoi atof atol atoll "
                             "exit abort malloc calloc realloc free system qsort bsearch _Exit quick_exit div "
                             "ldiv labs llabs setenv unsetenv mkstemp realpath at_quick_exit atexit"),
                "call": names("getenv secure_getenv setenv unsetenv strtol strtoul strtoll strtoull strtod "
                              "strtof atoi atof atol malloc calloc realloc mkstemp mkostemp mkstemps mkdtemp "
                              "realpath qsort posix_memalign aligned_alloc putenv"),
                "sys": names("system exit abort free"),
                "word": names("EXIT_SUCCESS EXIT_FAILURE")},
    # std::abs of an integer: <cstdlib>, and <cmath> as well since C++17
    "cstdlib abs": {"std": names("abs labs llabs"), "also": {"cmath"}},
    "cmath": {"std": names("sqrt cbrt pow exp exp2 expm1 log log2 log10 log1p sin cos tan asin acos atan atan2 "
                           "sinh cosh tanh asinh acosh atanh floor ceil round lround llround trunc fmod "
                           "remainder hypot fabs isnan isinf isfinite nearbyint rint lrint llrint copysign "
                           "signbit fma fmin fmax frexp ldexp modf nextafter remquo ilogb scalbn fpclassify "
                           "isnormal lerp"),
              "word": names("M_PI M_PI_2 M_PI_4 M_SQRT2 M_E M_LN2 M_LN10 HUGE_VAL NAN INFINITY")},
    "cctype": {"std": names("isdigit isalpha isalnum isspace isupper islower isxdigit ispunct isprint iscntrl "
                            "toupper tolower isgraph isblank"),
               "call": names("isdigit isalpha isalnum isspace isupper islower isxdigit ispunct isprint "
                             "toupper tolower isblank")},
    "ctime": {"std": names("time_t tm time mktime gmtime localtime strftime difftime clock clock_t timespec "
                           "asctime ctime"),
              "call": names("localtime_r gmtime_r timegm mktime strftime clock_gettime nanosleep "
                            "clock_nanosleep tzset"),
              "word": names("CLOCK_MONOTONIC CLOCK_REALTIME CLOCK_BOOTTIME CLOCK_PROCESS_CPUTIME_ID "
                            "CLOCK_THREAD_CPUTIME_ID CLOCKS_PER_SEC TIMER_ABSTIME"),
              "struct": names("tm")},
    # struct timespec: the file headers that use it shall define it
    "ctime timespec": {"struct": names("timespec"),
                       "also": {"ctime", "sys/stat.h", "signal.h", "sched.h", "pthread.h", "sys/select.h",
                                "poll.h", "sys/time.h", "sys/timerfd.h"}},
    "cerrno": {"word": names("errno ENOENT EEXIST EACCES EPERM EINTR EAGAIN ENOSPC ENOTDIR EISDIR EXDEV EBUSY "
                             "ENOTEMPTY EROFS EBADF EINVAL ENOMEM ENAMETOOLONG ELOOP EOPNOTSUPP ENOSYS EDQUOT "
                             "EIO EMFILE ENFILE EFBIG ECHILD ESRCH EPIPE ENOTSUP EWOULDBLOCK ENOLCK ETIMEDOUT "
                             "ERANGE EOVERFLOW EDOM EILSEQ ENXIO ETXTBSY EMLINK ESTALE ENODATA ECANCELED "
                             "ECONNREFUSED ENOTTY EDEADLK EFAULT ENODEV ENOTSOCK EINPROGRESS EALREADY ENOEXEC "
                             "E2BIG ESPIPE EUCLEAN")},
    "climits": {"word": names("CHAR_BIT INT_MAX INT_MIN UINT_MAX LONG_MAX LONG_MIN ULONG_MAX LLONG_MAX "
                              "LLONG_MIN ULLONG_MAX SHRT_MAX SHRT_MIN USHRT_MAX UCHAR_MAX SCHAR_MAX SCHAR_MIN "
                              "CHAR_MAX CHAR_MIN PATH_MAX NAME_MAX SSIZE_MAX PIPE_BUF IOV_MAX")},
    "cassert": {"word": names("assert")},
    "cstdarg": {"word": names("va_list va_start va_end va_arg va_copy")},
    "csetjmp": {"std": names("jmp_buf longjmp"), "word": names("setjmp longjmp jmp_buf sigsetjmp siglongjmp "
                                                              "sigjmp_buf")},
    "cfloat": {"word": names("DBL_MAX DBL_MIN DBL_EPSILON DBL_DIG DBL_MANT_DIG DBL_TRUE_MIN DBL_DECIMAL_DIG "
                             "FLT_MAX FLT_MIN FLT_EPSILON FLT_DIG FLT_MANT_DIG")},
    "cinttypes": {"word": names("PRId8 PRId16 PRId32 PRId64 PRIu8 PRIu16 PRIu32 PRIu64 PRIx8 PRIx16 PRIx32 "
                                "PRIx64 PRIX32 PRIX64 SCNd32 SCNd64 SCNu32 SCNu64 SCNx32 SCNx64 PRIi64 PRIdMAX "
                                "PRIuMAX imaxabs strtoimax strtoumax")},
    "clocale": {"std": names("setlocale localeconv lconv"),
                "call": names("setlocale localeconv newlocale freelocale uselocale duplocale"),
                "word": names("LC_ALL LC_NUMERIC LC_CTYPE LC_TIME LC_COLLATE LC_MESSAGES LC_ALL_MASK "
                              "LC_NUMERIC_MASK LC_CTYPE_MASK LC_GLOBAL_LOCALE locale_t")},
    "csignal": {"std": names("signal raise sig_atomic_t")},
    # the system's
    "fcntl.h": {"call": names("openat fcntl posix_fallocate fallocate posix_fadvise name_to_handle_at"),
                "sys": names("open creat"),
                "word": names("AT_FDCWD AT_SYMLINK_NOFOLLOW AT_REMOVEDIR AT_EMPTY_PATH AT_SYMLINK_FOLLOW "
                              "AT_STATX_SYNC_AS_STAT O_RDONLY O_WRONLY O_RDWR O_CREAT O_EXCL O_TRUNC O_APPEND "
                              "O_CLOEXEC O_DIRECTORY O_NOFOLLOW O_PATH O_TMPFILE O_NONBLOCK O_NOATIME O_SYNC "
                              "O_DSYNC O_NOCTTY O_ACCMODE F_GETFL F_SETFL F_GETFD F_SETFD F_SETLK F_SETLKW "
                              "F_GETLK F_OFD_SETLK F_OFD_SETLKW F_OFD_GETLK F_RDLCK F_WRLCK F_UNLCK "
                              "F_DUPFD_CLOEXEC F_ADD_SEALS F_GET_SEALS F_SEAL_SEAL F_SEAL_SHRINK F_SEAL_GROW "
                              "F_SEAL_WRITE FD_CLOEXEC RENAME_NOREPLACE RENAME_EXCHANGE FALLOC_FL_KEEP_SIZE "
                              "FALLOC_FL_PUNCH_HOLE POSIX_FADV_DONTNEED F_GETPIPE_SZ F_SETPIPE_SZ"),
                "struct": names("flock")},
    "sys/stat.h": {"call": names("fstat lstat fchmod fchmodat chmod mkdir umask statx mkfifo futimens mknod "
                                 "fstatat mkdirat utimensat"),
                   "sys": names("stat"),
                   "word": names("S_ISDIR S_ISREG S_ISLNK S_ISFIFO S_ISSOCK S_ISCHR S_ISBLK S_IRUSR S_IWUSR "
                                 "S_IXUSR S_IRWXU S_IRGRP S_IWGRP S_IXGRP S_IRWXG S_IROTH S_IWOTH S_IXOTH "
                                 "S_IRWXO S_ISUID S_ISGID S_ISVTX S_IFMT S_IFDIR S_IFREG S_IFLNK UTIME_NOW "
                                 "UTIME_OMIT STATX_BTIME STATX_INO STATX_MNT_ID STATX_BASIC_STATS STATX_MTIME "
                                 "STATX_ATIME STATX_CTIME STATX_SIZE STATX_TYPE STATX_MODE STATX_NLINK "
                                 "STATX_ATTR_IMMUTABLE STATX_ATTR_APPEND"),
                   "struct": names("stat statx statx_timestamp")},
    "unistd.h": {"sys": names("close read write unlink fsync fdatasync ftruncate truncate lseek getpid getppid "
                              "getuid geteuid getgid getegid usleep _exit fork pipe pipe2 dup dup2 dup3 access "
                              "rmdir chdir fchdir getcwd readlink symlink link isatty sysconf pread pwrite "
                              "sleep execv execvp execve execl execlp setsid getpgid setpgid getpgrp "
                              "gethostname syncfs faccessat pathconf fpathconf chown fchown lchown sync "
                              "copy_file_range close_range alarm getlogin ttyname tcgetpgrp vfork nice "
                              "getresuid setuid setgid"),
                 "call": names("fsync fdatasync ftruncate usleep _exit getcwd readlink isatty sysconf getpid "
                               "linkat unlinkat readlinkat symlinkat "
                               "getppid geteuid getuid pipe2 dup2 setsid getpgid setpgid fork execvp execv "
                               "execve copy_file_range close_range syncfs faccessat gethostname pathconf "
                               "fpathconf getpgrp tcgetpgrp lseek"),
                 "word": names("STDIN_FILENO STDOUT_FILENO STDERR_FILENO R_OK W_OK X_OK F_OK SEEK_HOLE "
                               "SEEK_DATA _SC_NPROCESSORS_ONLN _SC_PAGESIZE _SC_PAGE_SIZE _SC_CLK_TCK "
                               "_SC_OPEN_MAX _SC_NPROCESSORS_CONF _PC_NAME_MAX _PC_PATH_MAX")},
    "sys/wait.h": {"call": names("waitpid wait4 waitid"), "sys": names("wait"),
                   "word": names("WCOREDUMP WCONTINUED WEXITED WNOWAIT P_PID P_PIDFD")},
    # what system() and waitpid() return, read: <stdlib.h> defines these as well, POSIX says
    "sys/wait.h status": {"word": names("WIFEXITED WEXITSTATUS WIFSIGNALED WTERMSIG WNOHANG WIFSTOPPED WSTOPSIG "
                                        "WUNTRACED"),
                          "also": {"cstdlib"}},
    "sys/mman.h": {"call": names("mmap munmap mprotect madvise msync memfd_create mremap mlock munlock shm_open "
                                 "shm_unlink posix_madvise"),
                   "word": names("MAP_SHARED MAP_PRIVATE MAP_ANONYMOUS MAP_FAILED MAP_FIXED MAP_NORESERVE "
                                 "MAP_POPULATE PROT_READ PROT_WRITE PROT_NONE PROT_EXEC MFD_CLOEXEC "
                                 "MFD_ALLOW_SEALING MADV_DONTNEED MADV_SEQUENTIAL MADV_WILLNEED MS_SYNC "
                                 "MS_ASYNC MREMAP_MAYMOVE")},
    "dirent.h": {"call": names("opendir fdopendir readdir closedir rewinddir dirfd scandir alphasort"),
                 "word": names("DIR DT_DIR DT_REG DT_LNK DT_UNKNOWN DT_FIFO DT_SOCK"),
                 "struct": names("dirent")},
    "dlfcn.h": {"call": names("dlopen dlsym dlclose dlerror dladdr dlvsym dlinfo dlmopen"),
                "word": names("RTLD_NOW RTLD_LAZY RTLD_LOCAL RTLD_GLOBAL RTLD_DEFAULT RTLD_NEXT RTLD_NOLOAD "
                              "RTLD_NODELETE RTLD_DEEPBIND Dl_info")},
    "spawn.h": {"call": names("posix_spawn posix_spawnp posix_spawn_file_actions_init "
                              "posix_spawn_file_actions_destroy posix_spawn_file_actions_addopen "
                              "posix_spawn_file_actions_adddup2 posix_spawn_file_actions_addclose "
                              "posix_spawn_file_actions_addchdir_np posix_spawnattr_init posix_spawnattr_destroy "
                              "posix_spawnattr_setflags posix_spawnattr_setpgroup posix_spawnattr_setsigmask "
                              "posix_spawnattr_setsigdefault posix_spawn_file_actions_addclosefrom_np"),
                "word": names("posix_spawn_file_actions_t posix_spawnattr_t POSIX_SPAWN_SETPGROUP "
                              "POSIX_SPAWN_SETSIGMASK POSIX_SPAWN_SETSIGDEF POSIX_SPAWN_SETSID")},
    "sys/file.h": {"sys": names("flock"), "word": names("LOCK_EX LOCK_SH LOCK_NB LOCK_UN")},
    "sys/xattr.h": {"call": names("setxattr getxattr listxattr removexattr fsetxattr fgetxattr flistxattr "
                                  "fremovexattr lsetxattr lgetxattr llistxattr lremovexattr"),
                    "word": names("XATTR_CREATE XATTR_REPLACE")},
    "sys/mount.h": {"call": names("mount umount umount2"),
                    "word": names("MS_REC MS_PRIVATE MS_BIND MS_RDONLY MS_NOSUID MS_NODEV MS_REMOUNT MS_SLAVE "
                                  "MNT_DETACH MNT_FORCE BLKGETSIZE64 FICLONE FS_IOC_GETFLAGS")},
    "sched.h": {"call": names("unshare sched_yield sched_getaffinity sched_setaffinity setns clone "
                              "sched_getcpu sched_setscheduler"),
                "word": names("CLONE_NEWNS CLONE_NEWUSER CLONE_NEWPID CLONE_NEWNET CLONE_NEWUTS CLONE_NEWIPC "
                              "CLONE_FS CLONE_FILES CLONE_NEWCGROUP CPU_ZERO CPU_SET CPU_ISSET CPU_COUNT "
                              "cpu_set_t SCHED_OTHER SCHED_IDLE SCHED_BATCH")},
    "signal.h": {"call": names("sigaction sigemptyset sigaddset sigdelset sigprocmask sigfillset sigismember "
                               "pthread_sigmask sigwait sigsuspend killpg sigtimedwait sigwaitinfo "
                               "pthread_kill sigqueue psignal strsignal_np"),
                 "sys": names("kill raise signal"),
                 "word": names("SIGKILL SIGTERM SIGINT SIGSTOP SIGCONT SIGCHLD SIGPIPE SIGALRM SIGUSR1 SIGUSR2 "
                               "SIGHUP SIGQUIT SIGSEGV SIGABRT SIGBUS SIGFPE SIGILL SIGXFSZ SIGTSTP SIGTTIN "
                               "SIGTTOU SIGWINCH SIGXCPU SIGPROF SIGSYS SIGTRAP SIG_IGN SIG_DFL SIG_BLOCK "
                               "SIG_SETMASK SIG_UNBLOCK SA_RESTART SA_SIGINFO SA_NOCLDSTOP SA_RESETHAND "
                               "SA_NODEFER SA_ONSTACK sigset_t sig_atomic_t siginfo_t NSIG SIGRTMIN SIGRTMAX "
                               "stack_t sigaltstack"),
                 "struct": names("sigaction"), "also": {"csignal"}},
    "sys/statvfs.h": {"call": names("statvfs fstatvfs"), "struct": names("statvfs")},
    "sys/vfs.h": {"call": names("statfs fstatfs"), "struct": names("statfs"),
                  "also": {"sys/statfs.h"}},
    "sys/utsname.h": {"call": names("uname"), "struct": names("utsname")},
    "sys/resource.h": {"call": names("getrlimit setrlimit getrusage prlimit setpriority getpriority"),
                       "word": names("RLIMIT_NOFILE RLIMIT_AS RLIMIT_FSIZE RLIMIT_CORE RLIMIT_CPU RLIMIT_DATA "
                                     "RLIMIT_STACK RLIMIT_NPROC RLIM_INFINITY RUSAGE_SELF RUSAGE_CHILDREN "
                                     "RUSAGE_THREAD PRIO_PROCESS PRIO_PGRP rlim_t"),
                       "struct": names("rlimit rusage")},
    "poll.h": {"call": names("poll ppoll"), "word": names("POLLIN POLLOUT POLLERR POLLHUP POLLNVAL POLLPRI nfds_t"),
               "struct": names("pollfd")},
    "pthread.h": {"call": names("pthread_create pthread_join pthread_self pthread_setname_np pthread_getname_np "
                                "pthread_mutex_lock pthread_mutex_unlock pthread_detach pthread_cancel "
                                "pthread_attr_init pthread_atfork pthread_once pthread_key_create "
                                "pthread_setspecific pthread_getspecific pthread_getattr_np "
                                "pthread_attr_getstack pthread_attr_destroy pthread_equal"),
                  "word": names("pthread_t pthread_mutex_t pthread_attr_t pthread_once_t pthread_key_t "
                                "PTHREAD_MUTEX_INITIALIZER PTHREAD_ONCE_INIT")},
    "sys/syscall.h": {"call": names("syscall"),
                      "word": names("SYS_gettid SYS_pidfd_open SYS_renameat2 SYS_statx SYS_close_range "
                                    "SYS_pidfd_send_signal SYS_clone3 SYS_openat2 SYS_mount_setattr "
                                    "SYS_getrandom SYS_tgkill SYS_memfd_create SYS_fsopen SYS_move_mount "
                                    "SYS_open_tree SYS_landlock_create_ruleset SYS_pidfd_getfd SYS_faccessat2"),
                      "also": {"unistd.h"}},
    "sys/ioctl.h": {"call": names("ioctl"), "word": names("FIONREAD TIOCGWINSZ FIONBIO")},
    "sys/prctl.h": {"call": names("prctl"),
                    "word": names("PR_SET_PDEATHSIG PR_SET_NAME PR_GET_NAME PR_SET_DUMPABLE PR_SET_NO_NEW_PRIVS "
                                  "PR_SET_CHILD_SUBREAPER PR_SET_PTRACER PR_GET_DUMPABLE PR_SET_TIMERSLACK")},
    "sys/inotify.h": {"call": names("inotify_init inotify_init1 inotify_add_watch inotify_rm_watch"),
                      "word": names("IN_CLOSE_WRITE IN_MOVED_TO IN_MOVED_FROM IN_CREATE IN_DELETE IN_MODIFY "
                                    "IN_NONBLOCK IN_CLOEXEC IN_DELETE_SELF IN_MOVE_SELF IN_ATTRIB IN_ONLYDIR"),
                      "struct": names("inotify_event")},
    "sys/socket.h": {"sys": names("socket bind listen accept accept4 connect socketpair getsockopt setsockopt recv "
                                  "send sendmsg recvmsg shutdown sendto recvfrom getsockname getpeername"),
                     "call": names("socketpair accept4 setsockopt getsockopt sendmsg recvmsg"),
                     "word": names("AF_UNIX AF_INET AF_INET6 AF_LOCAL PF_UNIX SOCK_STREAM SOCK_DGRAM "
                                   "SOCK_SEQPACKET SOCK_CLOEXEC SOCK_NONBLOCK SOL_SOCKET SO_PEERCRED SO_RCVBUF "
                                   "SO_SNDBUF SO_REUSEADDR SCM_RIGHTS SCM_CREDENTIALS MSG_NOSIGNAL MSG_DONTWAIT "
                                   "MSG_PEEK SHUT_RDWR SHUT_WR SHUT_RD CMSG_FIRSTHDR CMSG_DATA CMSG_SPACE "
                                   "CMSG_LEN socklen_t"),
                     "struct": names("sockaddr msghdr cmsghdr ucred")},
    "sys/un.h": {"struct": names("sockaddr_un")},
    "netinet/in.h": {"word": names("INADDR_LOOPBACK INADDR_ANY IPPROTO_TCP htons htonl ntohs ntohl"),
                     "struct": names("sockaddr_in sockaddr_in6 in_addr"), "also": {"arpa/inet.h"}},
    "arpa/inet.h": {"call": names("inet_pton inet_ntop inet_addr inet_ntoa")},
    "fnmatch.h": {"call": names("fnmatch"), "word": names("FNM_PATHNAME FNM_PERIOD FNM_NOMATCH FNM_CASEFOLD "
                                                          "FNM_NOESCAPE FNM_EXTMATCH")},
    "glob.h": {"call": names("glob globfree"), "word": names("glob_t GLOB_NOSORT GLOB_NOMATCH GLOB_TILDE")},
    "pwd.h": {"call": names("getpwuid getpwnam getpwuid_r getpwnam_r getpwent"), "struct": names("passwd")},
    "grp.h": {"call": names("getgrgid getgrnam getgroups setgroups"), "struct": names("group")},
    "sys/timerfd.h": {"call": names("timerfd_create timerfd_settime timerfd_gettime"),
                      "word": names("TFD_CLOEXEC TFD_NONBLOCK TFD_TIMER_ABSTIME")},
    "sys/eventfd.h": {"call": names("eventfd eventfd_read eventfd_write"),
                      "word": names("EFD_CLOEXEC EFD_NONBLOCK EFD_SEMAPHORE eventfd_t")},
    "sys/epoll.h": {"call": names("epoll_create epoll_create1 epoll_ctl epoll_wait epoll_pwait"),
                    "word": names("EPOLLIN EPOLLOUT EPOLLERR EPOLLHUP EPOLL_CTL_ADD EPOLL_CTL_DEL EPOLL_CLOEXEC"),
                    "struct": names("epoll_event")},
    "sys/select.h": {"word": names("fd_set FD_SET FD_ZERO FD_ISSET FD_CLR FD_SETSIZE"), "call": names("pselect"),
                     "also": {"sys/time.h"}},
    "sys/time.h": {"call": names("gettimeofday setitimer getitimer utimes futimes lutimes timersub timeradd"),
                   "word": names("ITIMER_REAL ITIMER_PROF ITIMER_VIRTUAL"),
                   "struct": names("timeval itimerval")},
    "sys/sendfile.h": {"call": names("sendfile")},
    "sys/auxv.h": {"call": names("getauxval"), "word": names("AT_HWCAP AT_HWCAP2 AT_SECURE AT_PAGESZ AT_EXECFN")},
    "sys/uio.h": {"call": names("writev readv preadv pwritev process_vm_readv"), "struct": names("iovec")},
    "sys/sysinfo.h": {"call": names("sysinfo get_nprocs get_nprocs_conf"), "struct": names("sysinfo")},
    "sys/ptrace.h": {"call": names("ptrace"), "word": names("PTRACE_TRACEME PTRACE_ATTACH PTRACE_DETACH "
                                                            "PTRACE_CONT PTRACE_SYSCALL PTRACE_PEEKDATA")},
    "sys/personality.h": {"call": names("personality"), "word": names("ADDR_NO_RANDOMIZE")},
    "termios.h": {"call": names("tcgetattr tcsetattr cfmakeraw"), "struct": names("termios")},
    "cxxabi.h": {"word": names("__cxa_demangle __cxa_current_exception_type")},
    "execinfo.h": {"call": names("backtrace backtrace_symbols backtrace_symbols_fd")},
    "link.h": {"call": names("dl_iterate_phdr"), "struct": names("dl_phdr_info")},
    "elf.h": {"word": names("Elf64_Ehdr Elf64_Phdr Elf64_Shdr Elf64_Sym Elf64_Dyn ELFMAG SELFMAG EI_CLASS "
                            "ELFCLASS64 PT_LOAD PT_DYNAMIC SHT_DYNSYM DT_NEEDED DT_STRTAB PF_X")},
    "langinfo.h": {"call": names("nl_langinfo"), "word": names("CODESET D_T_FMT D_FMT T_FMT")},
    "iconv.h": {"call": names("iconv iconv_open iconv_close"), "word": names("iconv_t")},
    "endian.h": {"call": names("htole16 htole32 htole64 le16toh le32toh le64toh htobe16 htobe32 htobe64 be16toh "
                               "be32toh be64toh")},
    "byteswap.h": {"call": names("bswap_16 bswap_32 bswap_64")},
    "sys/types.h": {"word": names("pid_t ssize_t mode_t off_t uid_t gid_t ino_t dev_t nlink_t blksize_t "
                                  "blkcnt_t off64_t useconds_t"),
                    # each of these defines the types it uses, as POSIX says
                    "also": {"unistd.h", "fcntl.h", "sys/stat.h", "signal.h", "sys/wait.h", "spawn.h",
                             "dirent.h", "sys/mman.h", "sched.h", "pwd.h", "grp.h", "sys/socket.h", "cstdio",
                             "sys/resource.h", "sys/xattr.h", "sys/file.h", "sys/statvfs.h", "pthread.h",
                             "sys/select.h", "sys/time.h", "sys/uio.h", "glob.h", "termios.h", "sys/msg.h",
                             "sys/sendfile.h", "aio.h", "ctime"}},
}

STD_NAME = re.compile(r"\bstd::(\w+)(?:::(\w+))?")
CALL = re.compile(r"(?<![\w.>:~])(\w+)\s*\(")
GLOBAL_CALL = re.compile(r"(?<![\w>:])::(\w+)\s*\(")
WORD = re.compile(r"\w+")
STRUCT = re.compile(r"\bstruct\s+(\w+)")
# Comments, then string and character literals (raw strings too): a name inside them is no use.
LITERAL = re.compile(r"(?=[/\"'uULR])(?://[^\n]*|/\*.*?\*/"
                     r"|(?<!\w)(?:u8|u|U|L)?R\"([^(\s]{0,16})\(.*?\)\1\""
                     r"|(?<!\w)(?:u8|u|U|L)?\"(?:\\.|[^\"\\\n])*\""
                     r"|(?<!\w)'(?:\\.|[^'\\\n])*')", re.S)
# Preprocessor lines name headers and macros of their own, not uses: #include, #pragma, #error.
DIRECTIVE = re.compile(r"^[ \t]*#[ \t]*(?:include|pragma|error|warning)\b.*$", re.M)
INCLUDE = re.compile(r'^[ \t]*#[ \t]*include[ \t]*([<"])([^>"]+)[>"]', re.M)



KINDS = ("std", "call", "sys", "word", "struct")
SETS = {h: {k: set(e.get(k, [])) for k in KINDS} for h, e in TABLE.items()}
# How a name of each kind is shown, and spelled in the code (for its line).
SPELLED = {
    "std": lambda n: ("std::" + n, r"\bstd::" + re.escape(n) + r"\b"),
    "call": lambda n: (n + "(", r"(?<![\w.>~])(?:::)?" + re.escape(n) + r"\s*\("),
    "sys": lambda n: ("::" + n + "(", r"(?<![\w>:])::" + re.escape(n) + r"\s*\("),
    "word": lambda n: (n, r"\b" + re.escape(n) + r"\b"),
    "struct": lambda n: ("struct " + n, r"\bstruct\s+" + re.escape(n) + r"\b"),
}


def code_of(text):
    """The text without comments, literals and directives; lines stay where they were."""
    text = LITERAL.sub(lambda m: "\n" * m.group(0).count("\n") + ("" if m.group(0)[0] == "/" else '""'), text)
    return DIRECTIVE.sub("", text)


def read(path):
    try:
        with open(path, encoding="utf-8", errors="replace") as f:
            return f.read()
    except OSError:
        return ""


def own_header(path, text, root=ROOT):
    """A source file's own header: its first quoted include, whose name begins the file's."""
    if not path.endswith(".cpp"):
        return None
    for delim, name in INCLUDE.findall(text):
        if delim == '"':
            stem = os.path.splitext(os.path.basename(path))[0]
            if name.endswith(".h") and stem.startswith(os.path.splitext(os.path.basename(name))[0]):
                return os.path.join(root, name)
            return None
    return None


def spellings(have):
    """The headers included, under both names where the C library's."""
    return set(have) | {SAME[h] for h in have if h in SAME} | {k for k, v in SAME.items() if v in have}


def problems(path, root=ROOT):
    """{header: (line, name)} for each header whose names the file uses without including it."""
    text = read(path)
    have = {name for _, name in INCLUDE.findall(text)}
    own = own_header(path, text, root)
    if own:
        have |= {name for _, name in INCLUDE.findall(read(own))}
    have = spellings(have)
    code = code_of(text)
    std = set()
    for first, second in STD_NAME.findall(code):
        std.add(first)
        if first == "ranges" and second:
            std.add("ranges::" + second)
    used = {
        "std": std,
        "call": set(CALL.findall(code)) | set(GLOBAL_CALL.findall(code)),
        "sys": set(GLOBAL_CALL.findall(code)),
        "word": set(WORD.findall(code)),
        "struct": set(STRUCT.findall(code)),
    }
    found = {}
    for header, entry in TABLE.items():
        real = header.split()[0]
        if ({real} | entry.get("also", set())) & have:
            continue
        for kind in KINDS:
            hits = SETS[header][kind] & used[kind]
            if kind == "std" and header == "algorithm":
                hits |= {n for n in std if n.startswith("ranges::") and n[8:] in SETS[header][kind]}
            for hit in hits:
                name, spelled = SPELLED[kind](hit)
                m = re.search(spelled, code)
                line = code.count("\n", 0, m.start()) + 1 if m else 0
                if real not in found or line < found[real][0]:
                    found[real] = (line, name)
    return found


def files(args):
    if args:
        return [os.path.abspath(a) for a in args]
    out = []
    for folder in FOLDERS:
        for dirpath, _, filenames in os.walk(os.path.join(ROOT, folder)):
            out += [os.path.join(dirpath, n) for n in filenames if n.endswith((".cpp", ".h"))]
    return sorted(out)


def main(argv):
    bad = 0
    checked = files(argv[1:])
    for path in checked:
        for header, (line, name) in sorted(problems(path).items()):
            bad += 1
            print("%s:%d: %s is named without #include <%s>" % (os.path.relpath(path, ROOT), line, name, header))
    if bad:
        print("%d missing includes in %d files" % (bad, len(checked)))
        return 1
    print("each of %d files includes the headers of the names it uses" % len(checked))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
