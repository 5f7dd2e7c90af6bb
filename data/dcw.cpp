// TdcwFile: see dcw.h. Every variable's shape and every attribute's length is checked before
// anything is read into our buffers: the library writes as many values as the file says.
#include "data/dcw.h"

#include <netcdf.h>

#include "platform/library_calls.h"

#include <cmath>
#include <cstdint>
#include <fstream>

extern "C" kestrova_first_call_library* const kestrova_fc_set_NETCDF[];

namespace kdata {

namespace {

// The classic formats (CDF-1, -2 and -5) list dimensions, attributes and variables, each list
// and name led by its count, which the library allocates for before it reads the items (400
// bytes that claimed 16 million dimensions held it for half a minute and most of a gigabyte),
// and it divides by the size of a variable's type (a variable of strings, which these formats
// cannot hold, stopped it by a division by zero). The header is walked here first: every count
// is held to the bytes left and every type must be one of the format's.
class TclassicHeader {
 public:
  // "" when the header is sound, or the file is not of a classic format.
  std::string check(const std::string& filename) {
    in.open(filename, std::ios::binary | std::ios::ate);
    if (!in) return {};
    left = uint64_t(in.tellg());
    in.seekg(0);
    char magic[4] = {};
    if (left < 4 || !in.read(magic, 4) || magic[0] != 'C' || magic[1] != 'D' || magic[2] != 'F') return {};
    left -= 4;
    if (magic[3] != 1 && magic[3] != 2 && magic[3] != 5) return {};
    wide = magic[3] == 5;  // 64-bit counts and lengths, and the unsigned and 64-bit types
    countBytes = wide ? 8 : 4;
    offsetBytes = magic[3] == 1 ? 4 : 8;
    uint64_t records = 0, n = 0;
    if (!number(records, countBytes, "the record count")) return why;
    // Dimensions: a name and a length each.
    if (!list(0x0A, "dimensions", 2 * countBytes, n)) return why;
    for (uint64_t i = 0, length = 0; i < n; ++i)
      if (!name() || !number(length, countBytes, "a dimension's length")) return why;
    if (!attributes()) return why;
    // Variables: a name, dimension ids, attributes, a type, a size and an offset each.
    if (!list(0x0B, "variables", 3 * countBytes + 12 + 4 + offsetBytes, n)) return why;
    for (uint64_t i = 0; i < n; ++i) {
      uint64_t dims = 0, type = 0, skipped = 0;
      if (!name() || !counted(dims, countBytes, "dimension ids") || !skip(dims * uint64_t(countBytes)) ||
          !attributes() || !number(type, 4, "a variable's type"))
        return why;
      if (sizeOf(type) == 0) return why = "variable " + std::to_string(i + 1) + " is of no type";
      if (!number(skipped, countBytes, "a variable's size") || !number(skipped, offsetBytes, "a variable's place"))
        return why;
    }
    return {};
  }

 private:
  std::ifstream in;
  uint64_t left = 0;
  bool wide = false;
  int countBytes = 4, offsetBytes = 4;
  std::string why;

  // Bytes a value of a NetCDF type takes; 0 for a type the format has not.
  uint64_t sizeOf(uint64_t type) const {
    static const uint64_t kSizes[12] = {0, 1, 1, 2, 4, 4, 8, 1, 2, 4, 8, 8};
    return type < (wide ? 12u : 7u) ? kSizes[type] : 0;
  }
  bool number(uint64_t& v, int bytes, const char* what) {
    unsigned char b[8] = {};
    if (uint64_t(bytes) > left || !in.read(reinterpret_cast<char*>(b), bytes)) {
      // Appended, not added to a temporary: GCC 12 took the sum for a write past a short string.
      why = "the header ends inside ";
      why += what;
      return false;
    }
    left -= uint64_t(bytes);
    v = 0;
    for (int i = 0; i < bytes; ++i) v = v << 8 | b[i];
    return true;
  }
  bool skip(uint64_t bytes) {
    if (bytes > left || !in.seekg(std::streamoff(bytes), std::ios::cur)) {
      why = "the header ends inside a name or a value";
      return false;
    }
    left -= bytes;
    return true;
  }
  // A count of items of at least `least` bytes each.
  bool counted(uint64_t& n, uint64_t least, const char* what) {
    if (!number(n, countBytes, what)) return false;
    if (n > left / least) {
      why = "the header claims " + std::to_string(n) + " " + what + " in " + std::to_string(left) + " bytes";
      return false;
    }
    return true;
  }
  // A list's tag and count; ABSENT (two zeros) is an empty list.
  bool list(uint64_t tag, const char* what, uint64_t least, uint64_t& n) {
    uint64_t t = 0;
    if (!number(t, 4, what) || !counted(n, least, what)) return false;
    if (t == tag || (t == 0 && n == 0)) return true;
    why = std::string("the header's list of ") + what + " is damaged";
    return false;
  }
  bool name() {
    uint64_t n = 0;
    return counted(n, 1, "name bytes") && skip((n + 3) / 4 * 4);
  }
  bool attributes() {
    uint64_t n = 0;
    if (!list(0x0C, "attributes", countBytes + 4 + countBytes, n)) return false;
    for (uint64_t i = 0; i < n; ++i) {
      uint64_t type = 0, values = 0;
      if (!name() || !number(type, 4, "an attribute's type")) return false;
      if (sizeOf(type) == 0) {
        why = "an attribute is of no type";
        return false;
      }
      if (!counted(values, sizeOf(type), "attribute values") || !skip((values * sizeOf(type) + 3) / 4 * 4))
        return false;
    }
    return true;
  }
};

// The largest area of the Digital Chart (Canada) has under two million points.
constexpr size_t kMostPoints = size_t(1) << 24;

bool numeric(nc_type type) { return type >= NC_BYTE && type <= NC_UINT64 && type != NC_CHAR; }

// A numeric attribute of one value; `value` stays as it is when the attribute is missing. False
// when it holds more or fewer values, or text.
bool oneNumber(int ncid, int var, const char* name, double& value) {
  nc_type type = NC_NAT;
  size_t length = 0;
  if (nc_inq_att(ncid, var, name, &type, &length) != NC_NOERR) return true;
  return numeric(type) && length == 1 && nc_get_att_double(ncid, var, name, &value) == NC_NOERR;
}

}  // namespace

TdcwFile::~TdcwFile() {
  if (ncid >= 0) nc_close(ncid);
}

bool TdcwFile::open(const std::string& filename) {
  if (ncid >= 0) nc_close(ncid);
  ncid = -1;
  ferror.clear();
  fname = filename;
  if (std::string why = TclassicHeader().check(filename); !why.empty()) {
    ferror = filename + ": " + why;
    return false;
  }
  if (std::string why; !platform::openFirstCallLibraries(kestrova_fc_set_NETCDF, "NetCDF", why)) {
    ferror = filename + ": " + why;
    return false;
  }
  int id = -1;
  const int rc = nc_open(filename.c_str(), NC_NOWRITE, &id);
  if (rc != NC_NOERR) {
    ferror = filename + ": " + nc_strerror(rc);
    return false;
  }
  ncid = id;
  return true;
}

std::vector<std::string> TdcwFile::codes() const {
  std::vector<std::string> out;
  int nvars = 0;
  if (ncid < 0 || nc_inq_nvars(ncid, &nvars) != NC_NOERR) return out;
  for (int v = 0; v < nvars; ++v) {
    char name[NC_MAX_NAME + 1] = {0};
    if (nc_inq_varname(ncid, v, name) != NC_NOERR) continue;
    const std::string s = name;
    if (s.size() > 4 && s.compare(s.size() - 4, 4, "_lon") == 0) out.push_back(s.substr(0, s.size() - 4));
  }
  return out;
}

bool TdcwFile::malformed(const std::string& what) {
  ferror = fname + ": " + what;
  return false;
}

// One packed coordinate array: its length, its values, and how they unpack.
bool TdcwFile::readAxis(const std::string& varName, Taxis& axis) {
  int var = -1, ndims = 0;
  nc_type type = NC_NAT;
  if (nc_inq_varid(ncid, varName.c_str(), &var) != NC_NOERR) return false;
  if (nc_inq_varndims(ncid, var, &ndims) != NC_NOERR || ndims != 1)
    return malformed(varName + " has " + std::to_string(ndims) + " dimensions, not one");
  int dim = -1;
  size_t n = 0;
  if (nc_inq_vardimid(ncid, var, &dim) != NC_NOERR || nc_inq_dimlen(ncid, dim, &n) != NC_NOERR)
    return malformed(varName + ": its length cannot be read");
  if (n > kMostPoints)
    return malformed(varName + " has " + std::to_string(n) + " points, more than " + std::to_string(kMostPoints));
  if (nc_inq_vartype(ncid, var, &type) != NC_NOERR || !numeric(type)) return malformed(varName + " is not numeric");
  axis.min = 0;
  axis.scale = 1;
  double fill = NC_FILL_USHORT;
  if (!oneNumber(ncid, var, "min", axis.min) || !oneNumber(ncid, var, "scale", axis.scale) ||
      !oneNumber(ncid, var, "_FillValue", fill))
    return malformed(varName + ": its min, scale or _FillValue is not one number");
  // Every packed value must unpack to a finite number of degrees.
  if (!std::isfinite(axis.min) || !std::isfinite(axis.scale) || axis.scale == 0 ||
      !std::isfinite(axis.min + 65535 / axis.scale))
    return malformed(varName + ": min " + std::to_string(axis.min) + " and scale " + std::to_string(axis.scale) +
                     " give no finite degrees");
  axis.fill = fill >= 0 && fill <= 65535 && fill == std::floor(fill) ? int(fill) : -1;
  axis.values.assign(n, 0);
  if (n > 0 && nc_get_var_ushort(ncid, var, axis.values.data()) != NC_NOERR)
    return malformed(varName + ": its values cannot be read as unsigned 16-bit numbers");
  return true;
}

bool TdcwFile::rings(const std::string& code, TpolyXyValues& out) {
  out.clear();
  ferror.clear();
  if (ncid < 0) return false;
  Taxis lon, lat;
  if (!readAxis(code + "_lon", lon) || !readAxis(code + "_lat", lat)) return false;
  if (lon.values.size() != lat.values.size())
    return malformed(code + "_lon has " + std::to_string(lon.values.size()) + " points and " + code + "_lat " +
                     std::to_string(lat.values.size()));
  out.emplace_back();
  for (size_t i = 0; i < lon.values.size(); ++i) {
    if (lon.values[i] == lon.fill || lat.values[i] == lat.fill) {
      if (!out.back().empty()) out.emplace_back();
      continue;
    }
    out.back().push_back(xyrec{lon.min + lon.values[i] / lon.scale, lat.min + lat.values[i] / lat.scale});
  }
  if (out.back().empty()) out.pop_back();
  return true;
}

}  // namespace kdata
