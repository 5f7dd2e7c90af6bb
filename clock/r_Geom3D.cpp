// TTranslate3D: matrix building, products, the affine inverse by cofactors, plane and observer
// frames, and the pinhole projection. atan2 here takes an adjacent of 0 as +-pi/2 by the sign of
// the opposite, as the system's trigonometry service does.
#include "clock/r_Geom3D.h"
#include "astro/sun_math.h"

#include <cmath>

using sunmath::kPi;

namespace {
// The largest 32-bit signed value, used as the image coordinate of a point at the camera's own
// depth.
constexpr double kFar = 2147483647.0;  // image coordinate of a point at the camera

// Angles from this read as bearings: arcTan(dx, dy) is measured from +y toward +x. For example,
// arcTan(1, 0) = pi/2, and arcTan(0, 0) is pi/2 here.
double arcTan(double opposite, double adjacent) {
  if (adjacent == 0) return opposite >= 0 ? kPi / 2 : -kPi / 2;
  return std::atan2(opposite, adjacent);
}

// M := A x M (A acts on points first).
void prepend(const matrixRec& a, matrixRec& m) {
  matrixRec r;
  TTranslate3D::MultiplyMatrices(a, m, r);
  m = r;
}

// Reads the sixteen entries M11 to M44 as one row-major array, so it depends on them being laid
// out in that order with nothing between them. For example, at(m, 2, 3) is index 6, which is M23.
long double& at(matrixRec& m, int r, int c) { return (&m.M11)[(r - 1) * 4 + (c - 1)]; }
long double at(const matrixRec& m, int r, int c) { return (&m.M11)[(r - 1) * 4 + (c - 1)]; }
}  // namespace

// A value-initialised matrixRec. Each builder below starts its factor from one and sets only the
// entries it changes.
void TTranslate3D::defaultMatrix(matrixRec& m) { m = matrixRec{}; }

// Points are row vectors: (gx, gy, gz, 1) times m, with the translation in the fourth row. The
// fourth column is never read, so m is taken to be affine.
void TTranslate3D::Transform(double gx, double gy, double gz, double& x, double& y, double& z, const matrixRec& m) {
  x = double(gx * m.M11 + gy * m.M21 + gz * m.M31 + m.M41);
  y = double(gx * m.M12 + gy * m.M22 + gz * m.M32 + m.M42);
  z = double(gx * m.M13 + gy * m.M23 + gz * m.M33 + m.M43);
}

// Undoes Transform by removing the translation and multiplying by the transposed 3 × 3 part. That
// is the inverse only when the 3 × 3 part is a pure rotation, as in the frames MatrixForPlane
// builds. A scaled matrix needs MatrixReverse.
void TTranslate3D::ReverseTransform(double& gx, double& gy, double& gz, double x, double y, double z,
                                    const matrixRec& m) {
  const long double dx = x - m.M41, dy = y - m.M42, dz = z - m.M43;
  gx = double(m.M11 * dx + m.M12 * dy + m.M13 * dz);
  gy = double(m.M21 * dx + m.M22 * dy + m.M23 * dz);
  gz = double(m.M31 * dx + m.M32 * dy + m.M33 * dz);
}

// Gives the frame's plane Z = 0 in world terms as a x + b y + c z + d = 0. (a, b, c) is the world
// image of the frame's unit Z step, and d puts the frame's origin on the plane. When m is a pure
// rotation, (a, b, c) is a unit normal.
void TTranslate3D::getABCD(double& a, double& b, double& c, double& d, const matrixRec& m) {
  double x0, y0, z0, x1, y1, z1;
  ReverseTransform(x0, y0, z0, 0, 0, 0, m);
  ReverseTransform(x1, y1, z1, 0, 0, 1, m);
  a = x1 - x0;
  b = y1 - y0;
  c = z1 - z0;
  d = -(a * x0 + b * y0 + c * z0);
}

// Cuts the line through (x, y, z) with direction (a, b, c) against the frame's plane Z = 0. Z
// varies linearly along the line, so t = Z0 / (Z0 − Z1); for Z0 = 2 and Z1 = −1, t = 2/3. Returns
// false, with the outputs untouched, when the line runs parallel to the plane. Otherwise the hit's
// frame coordinates are also kept in fxc and fyc.
bool TTranslate3D::lineIntersects(double& gx, double& gy, double& gz, double x, double y, double z, double a,
                                  double b, double c, const matrixRec& m) {
  double X, Y, Z0, Z1;
  Transform(x, y, z, X, Y, Z0, m);
  Transform(x + a, y + b, z + c, X, Y, Z1, m);
  if (Z0 == Z1) return false;
  const double t = Z0 / (Z0 - Z1);
  gx = x + t * a;
  gy = y + t * b;
  gz = z + t * c;
  double lz;
  Transform(gx, gy, gz, fxc, fyc, lz, m);
  return true;
}

void TTranslate3D::Multiply(double factor, matrixRec& m) { MultiplyEx(factor, factor, factor, m); }

// Scales each axis separately. Being prepended, the scaling acts on points before the factors
// already in m.
void TTranslate3D::MultiplyEx(double Sx, double Sy, double Sz, matrixRec& m) {
  matrixRec a;
  a.M11 = Sx;
  a.M22 = Sy;
  a.M33 = Sz;
  prepend(a, m);
}

void TTranslate3D::MultiplyAboutPoint(double x, double y, double z, double factor, matrixRec& m) {
  Translate(-x, -y, -z, m);
  Multiply(factor, m);
  Translate(x, y, z, m);
}

// The translation goes in the fourth row, matching Transform's row-vector convention.
void TTranslate3D::Translate(double dx, double dy, double dz, matrixRec& m) {
  matrixRec a;
  a.M41 = dx;
  a.M42 = dy;
  a.M43 = dz;
  prepend(a, m);
}

// Turns from +y toward +z: at angle pi/2, (0, 1, 0) goes to (0, 0, 1).
void TTranslate3D::RotateAboutX(double angle, matrixRec& m) {
  matrixRec a;
  const double c = std::cos(angle), s = std::sin(angle);
  a.M22 = c;
  a.M23 = s;
  a.M32 = -s;
  a.M33 = c;
  prepend(a, m);
}

// Turns from +z toward +x: at angle pi/2, (0, 0, 1) goes to (1, 0, 0).
void TTranslate3D::RotateAboutY(double angle, matrixRec& m) {
  matrixRec a;
  const double c = std::cos(angle), s = std::sin(angle);
  a.M11 = c;
  a.M13 = -s;
  a.M31 = s;
  a.M33 = c;
  prepend(a, m);
}

// Turns from +x toward +y: at angle pi/2, (1, 0, 0) goes to (0, 1, 0).
void TTranslate3D::RotateAboutZ(double angle, matrixRec& m) {
  matrixRec a;
  const double c = std::cos(angle), s = std::sin(angle);
  a.M11 = c;
  a.M12 = s;
  a.M21 = -s;
  a.M22 = c;
  prepend(a, m);
}

void TTranslate3D::RotateAboutX(double angle, double y, double z, matrixRec& m) {
  Translate(0, -y, -z, m);
  RotateAboutX(angle, m);
  Translate(0, y, z, m);
}

void TTranslate3D::RotateAboutY(double angle, double x, double z, matrixRec& m) {
  Translate(-x, 0, -z, m);
  RotateAboutY(angle, m);
  Translate(x, 0, z, m);
}

// Each prepended factor acts before the ones already in m, so the steps run in this order: (x, y)
// is moved to the origin, the turn is made, and the point is moved back. The result is a turn
// about the vertical line through (x, y).
void TTranslate3D::RotateAboutZ(double angle, double x, double y, matrixRec& m) {
  Translate(x, y, 0, m);
  RotateAboutZ(angle, m);
  Translate(-x, -y, 0, m);
}

// Entry (i, j) of e × n; with row vectors, e acts first. The sums go into a temporary, so m may be
// the same object as e or n.
void TTranslate3D::MultiplyMatrices(const matrixRec& e, const matrixRec& n, matrixRec& m) {
  matrixRec r;
  for (int i = 1; i <= 4; ++i)
    for (int j = 1; j <= 4; ++j) {
      double sum = 0;  // the products are summed in double precision, then stored
      for (int k = 1; k <= 4; ++k) sum += double(at(e, i, k) * at(n, k, j));
      at(r, i, j) = sum;
    }
  m = r;
}

// Inverts an affine matrix whose fourth column is (0, 0, 0, 1) within 0.001; otherwise it returns
// false and leaves m as it was. The 3 × 3 part is inverted as its adjugate over the determinant,
// which is expanded along row 1 (c11 to c13 are that row's cofactors). The translation row becomes
// −t times that inverse, so a pure shift of 5 along x gives M41 = −5.
bool TTranslate3D::MatrixReverse(const matrixRec& a, matrixRec& m) {
  if (std::fabs(double(a.M44) - 1) > 0.001 || std::fabs(double(a.M14)) > 0.001 ||
      std::fabs(double(a.M24)) > 0.001 || std::fabs(double(a.M34)) > 0.001)
    return false;
  const long double c11 = a.M22 * a.M33 - a.M23 * a.M32, c12 = a.M23 * a.M31 - a.M21 * a.M33,
                    c13 = a.M21 * a.M32 - a.M22 * a.M31;
  const long double det = a.M11 * c11 + a.M12 * c12 + a.M13 * c13;
  if (det == 0 || !std::isfinite(double(det))) return false;  // singular: no inverse exists
  const double rd = double(1.0L / det);
  matrixRec r;
  r.M11 = c11 * rd;
  r.M12 = (a.M13 * a.M32 - a.M12 * a.M33) * rd;
  r.M13 = (a.M12 * a.M23 - a.M13 * a.M22) * rd;
  r.M21 = c12 * rd;
  r.M22 = (a.M11 * a.M33 - a.M13 * a.M31) * rd;
  r.M23 = (a.M13 * a.M21 - a.M11 * a.M23) * rd;
  r.M31 = c13 * rd;
  r.M32 = (a.M12 * a.M31 - a.M11 * a.M32) * rd;
  r.M33 = (a.M11 * a.M22 - a.M12 * a.M21) * rd;
  r.M14 = r.M24 = r.M34 = 0;
  r.M44 = 1;
  r.M41 = -(a.M41 * r.M11 + a.M42 * r.M21 + a.M43 * r.M31);
  r.M42 = -(a.M41 * r.M12 + a.M42 * r.M22 + a.M43 * r.M32);
  r.M43 = -(a.M41 * r.M13 + a.M42 * r.M23 + a.M43 * r.M33);
  m = r;
  return true;
}

// Builds a rotation frame that moves point 1 to the origin, point 2 onto the positive X axis and
// point 3 into the XY plane on its +Y side, so the three points' plane becomes Z = 0. The Z turn
// lays d2's horizontal part on +X, the Y turn brings d2's Z to 0, and the X turn brings d3's Z to
// 0 with Y > 0. The translation, prepended last, acts first.
void TTranslate3D::MatrixForPlane(double x1, double y1, double z1, double x2, double y2, double z2, double x3,
                                  double y3, double z3, matrixRec& m) {
  const double d2x = x2 - x1, d2y = y2 - y1, d2z = z2 - z1;
  const double d3x = x3 - x1, d3y = y3 - y1, d3z = z3 - z1;
  matrixRec m1, m2, m3, m4;
  RotateAboutZ(arcTan(d2x, d2y) - kPi / 2, m1);
  double X, Y, Z;
  Transform(d2x, d2y, d2z, X, Y, Z, m1);
  RotateAboutY(arcTan(Z, X), m2);
  MultiplyMatrices(m1, m2, m3);
  double X3, Y3, Z3;
  Transform(d3x, d3y, d3z, X3, Y3, Z3, m3);
  RotateAboutX(-arcTan(Z3, Y3), m4);
  MultiplyMatrices(m3, m4, m);
  Translate(-x1, -y1, -z1, m);
}

// Maps triangle a, b, c onto a2, b2, c2 in three steps. It goes into the first plane's frame, is
// scaled by |a2b2| / |ab| (2 to 6 gives 3), and comes out through the inverse of the second
// plane's frame. As a result, a lands on a2 and b lands on the ray toward b2.
void TTranslate3D::RelocatePlanes(double ax, double ay, double az, double bx, double by, double bz, double cx,
                                  double cy, double cz, double ax2, double ay2, double az2, double bx2, double by2,
                                  double bz2, double cx2, double cy2, double cz2, matrixRec& m) {
  matrixRec m1, S, m2, m3, inv;
  MatrixForPlane(ax, ay, az, bx, by, bz, cx, cy, cz, m1);
  const double d1 = std::sqrt((bx - ax) * (bx - ax) + (by - ay) * (by - ay) + (bz - az) * (bz - az));
  const double d2 = std::sqrt((bx2 - ax2) * (bx2 - ax2) + (by2 - ay2) * (by2 - ay2) + (bz2 - az2) * (bz2 - az2));
  Multiply(d2 / d1, S);
  MultiplyMatrices(m1, S, m2);
  MatrixForPlane(ax2, ay2, az2, bx2, by2, bz2, cx2, cy2, cz2, m3);
  MatrixReverse(m3, inv);
  MultiplyMatrices(m2, inv, m);
}

// The normal n = (c − o) × (v − o) becomes +X, and c, being perpendicular to n, lands on +Y. The
// view therefore runs along +Y, which is the depth Perspective divides by, and v lies on the +Z
// side, which serves as up.
void TTranslate3D::MatrixForObserver(double x0, double y0, double z0, double xc, double yc, double zc, double xv,
                                     double yv, double zv, matrixRec& m) {
  const double ax = xc - x0, ay = yc - y0, az = zc - z0;
  const double bx = xv - x0, by = yv - y0, bz = zv - z0;
  const double nx = ay * bz - az * by, ny = az * bx - ax * bz, nz = ax * by - ay * bx;
  MatrixForPlane(x0, y0, z0, x0 + nx, y0 + ny, z0 + nz, xc, yc, zc, m);
}

namespace {
// The up point of the six-value observer frame, and the bearing and distances it used.
void upPoint(double x0, double y0, double z0, double xc, double yc, double zc, double& xv, double& yv, double& zv,
             double& b, double& h, double& dz) {
  // b is the bearing of c from o, h is its horizontal distance and dz is its drop. v − o = (dz sin
  // b, dz cos b, h) is perpendicular to c − o = (h sin b, h cos b, −dz), has the same length, and
  // points upward in the sight line's vertical plane.
  b = arcTan(xc - x0, yc - y0);
  h = std::sqrt((xc - x0) * (xc - x0) + (yc - y0) * (yc - y0));
  dz = z0 - zc;
  xv = x0 + dz * std::sin(b);
  yv = y0 + dz * std::cos(b);
  zv = z0 + h;
}
}  // namespace

// Swings the up point about the sight line by yaw, on a circle of radius L = |c − o|, by mixing v
// − o with the side vector L (cos b, −sin b, 0). A yaw of 0 gives the six-value frame.
void TTranslate3D::MatrixForObserver(double x0, double y0, double z0, double xc, double yc, double zc, double yaw,
                                     matrixRec& m) {
  double xv, yv, zv, b, h, dz;
  upPoint(x0, y0, z0, xc, yc, zc, xv, yv, zv, b, h, dz);
  const double L = std::sqrt(dz * dz + h * h), c = std::cos(yaw), s = std::sin(yaw);
  MatrixForObserver(x0, y0, z0, xc, yc, zc, x0 + (xv - x0) * c + L * s * std::cos(b),
                    y0 + (yv - y0) * c - L * s * std::sin(b), z0 + (zv - z0) * c, m);
}

void TTranslate3D::MatrixForObserver(double x0, double y0, double z0, double xc, double yc, double zc, matrixRec& m) {
  double xv, yv, zv, b, h, dz;
  upPoint(x0, y0, z0, xc, yc, zc, xv, yv, zv, b, h, dz);
  MatrixForObserver(x0, y0, z0, xc, yc, zc, xv, yv, zv, m);
}

// Looks at the point one unit away along bearing (measured from +y toward +x) and pitch (positive
// looks down). Bearing 0 and pitch 0 look along +y.
void TTranslate3D::MatrixForObserver(double x0, double y0, double z0, double bearing, double pitch, matrixRec& m) {
  MatrixForObserver(x0, y0, z0, x0 + std::cos(pitch) * std::sin(bearing), y0 + std::cos(pitch) * std::cos(bearing),
                    z0 - std::sin(pitch), m);
}

// Projects through the frame onto an image plane at depth focallength. For f = 1 and frame point
// (2, 4, 1), the image is (0.5, 0.25). Returns true when the depth is past the focal length or is
// not a number.
bool TTranslate3D::Perspective(double& imagex, double& imagey, double x, double y, double z, double focallength,
                               const matrixRec& m) {
  double X, Y, Z;
  Transform(x, y, z, X, Y, Z, m);
  const bool beyond = !(Y <= focallength);
  if (std::fabs(Y) >= 0.0001) {
    imagex = X * (focallength / Y);
    imagey = Z * (focallength / Y);
  } else {
    // Within 0.0001 of the camera's depth, the image is pushed to ±kFar by the signs of X and Z,
    // with a NaN counted as positive. The result is mirrored when the point lies behind the
    // camera.
    imagex = (X > 0 || std::isnan(X)) ? kFar : -kFar;
    imagey = (Z > 0 || std::isnan(Z)) ? kFar : -kFar;
    if (Y < 0) {
      imagex = -imagex;
      imagey = -imagey;
    }
  }
  return beyond;
}

// rm takes the image-plane point (imagex, focallength, imagey) to a world point P. The ray from
// (x0, y0, z0) through P is cut at height z; for example, z0 = 10, Pz = 9 and z = 0 give t = 10. x
// and y keep their old values when the ray is level.
void TTranslate3D::ReversePerspective(double imagex, double imagey, double& x, double& y, double z,
                                      double focallength, double x0, double y0, double z0, const matrixRec& rm) {
  double Px, Py, Pz;
  Transform(imagex, focallength, imagey, Px, Py, Pz, rm);
  if (Pz == z0) return;  // the ray never reaches that height
  const double t = (z - z0) / (Pz - z0);
  x = x0 + (Px - x0) * t;
  y = y0 + (Py - y0) * t;
}

// The same ray's direction, not normalised: its length is the distance from (x0, y0, z0) to the
// image point.
void TTranslate3D::PerspectiveVector(double imagex, double imagey, double& A, double& B, double& C,
                                     double focallength, double x0, double y0, double z0, const matrixRec& rm) {
  double Px, Py, Pz;
  Transform(imagex, focallength, imagey, Px, Py, Pz, rm);
  A = Px - x0;
  B = Py - y0;
  C = Pz - z0;
}
