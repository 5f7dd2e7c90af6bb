// TdcwFile: see dcw.h. Every variable's shape and every attribute's length is checked before
// anything is read into our buffers: the library writes as many values as the file says.
#include "data/dcw.h"

#include <netcdf.h>

#include <cmath>

namespace kdata {

namespace {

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
