/*
 * Projects WGS 84 longitude and latitude in degrees onto a transverse Mercator grid and measures
 * straight-line distances there. SetTarget works out the ellipsoid constants (e², e′², the arc
 * series e0–e3 and the arc ml0 at the origin) and copies the grid parameters; until it succeeds,
 * Convert passes degrees through unchanged. Convert splits each projection into terms that depend
 * on the latitude alone (TermsOf) and the longitude series (ProjectTM). A LatitudeMemo passed
 * between calls lets fixes with the identical latitude reuse those terms. UtmKGrid builds the
 * shared UTM-K converter once.
 */
#include "tracks/Geodesy.h"

#include <bit>
#include <cmath>
#include <cstdint>

namespace movra {
namespace {

struct Ellipsoid {
    double a;  // semi-major axis, metres
    double b;  // semi-minor axis, metres
};

struct GridSystem {
    double k0;
    double lambda0;  // radians
    double phi0;     // radians
    double falseNorthing;
    double falseEasting;
};

// Only index 1 gives an ellipsoid; any other index returns false and leaves `out` untouched.
bool EllipsoidFor(int index, Ellipsoid& out) {
    if (index != CoordinateConverter::kWgs84) {
        return false;
    }
    out = {6378137.0, 6356752.3142};
    return true;
}

bool SystemFor(int index, GridSystem& out) {
    switch (index) {
        case CoordinateConverter::kGeographic:
            out = {1.0, 0.0, 0.0, 0.0, 0.0};
            return true;
        case CoordinateConverter::kUtmK:
            // These are the 127.5° central meridian and 38° origin, in radians.
            out = {0.9996, 2.22529479629277, 0.663225115757845, 2000000.0, 1000000.0};
            return true;
        default:
            return false;
    }
}

}  // namespace

// Stores nothing: it only checks that the pair is WGS 84 and geographic.
bool CoordinateConverter::SetSource(int ellipsoid, int system) {
    Ellipsoid e;
    return EllipsoidFor(ellipsoid, e) && system == kGeographic;
}

bool CoordinateConverter::SetTarget(int ellipsoid, int system) {
    Ellipsoid e;
    GridSystem s;
    if (!EllipsoidFor(ellipsoid, e) || !SystemFor(system, s)) {
        return false;
    }
    // Both lookups have already succeeded, so a refused index never leaves the members half
    // changed.
    targetSystem_ = system;

    a_ = e.a;
    const double ratio = e.b / e.a;
    // es = 1 − (b/a)²; with a = 6378137 and b = 6356752.3142 this gives about 0.0066944.
    es_ = 1.0 - ratio * ratio;
    e0_ = 1.0 - 0.25 * es_ * (1.0 + es_ / 64.0 * (3.0 + 1.25 * es_));
    e1_ = 0.375 * es_ * (1.0 + 0.25 * es_ * (1.0 + 0.46875 * es_));
    e2_ = 0.05859375 * es_ * es_ * (1.0 + 0.75 * es_);
    e3_ = es_ * es_ * es_ * 0.011393229166666666;
    k0_ = s.k0;
    lambda0_ = s.lambda0;
    phi0_ = s.phi0;
    falseNorthing_ = s.falseNorthing;
    falseEasting_ = s.falseEasting;
    // The meridian arc at the origin latitude; ProjectTM subtracts it so that northings count from
    // 38° N.
    ml0_ = a_ * (e0_ * phi0_ - e1_ * std::sin(2.0 * phi0_) + e2_ * std::sin(4.0 * phi0_) -
                 e3_ * std::sin(6.0 * phi0_));
    // e′² = e²/(1 − e²), about 0.0067395 for WGS 84.
    esp_ = es_ / (1.0 - es_);
    return true;
}

void CoordinateConverter::Convert(double xIn, double yIn, double& xOut, double& yOut) const {
    // A fresh memo is invalid, so this overload runs TermsOf on every call.
    LatitudeMemo nothing;
    Convert(xIn, yIn, xOut, yOut, nothing);
}

void CoordinateConverter::Convert(double xIn, double yIn, double& xOut, double& yOut,
                                  LatitudeMemo& last) const {
    if (targetSystem_ == kGeographic) {
        xOut = xIn;
        yOut = yIn;
        return;
    }
    const double lambda = xIn * kPi / 180.0;
    // Compared bit for bit: -0.0 and 0.0 are different latitudes to the sine.
    if (!last.valid ||
        std::bit_cast<std::uint64_t>(last.degrees) != std::bit_cast<std::uint64_t>(yIn)) {
        // The cached terms are replaced only when the latitude's bits differ, so the results match
        // the memo-free overload exactly.
        last.terms = TermsOf(yIn * kPi / 180.0);
        last.degrees = yIn;
        last.valid = true;
    }
    ProjectTM(lambda, last.terms, xOut, yOut);
}

CoordinateConverter::LatitudeTerms CoordinateConverter::TermsOf(double phi) const {
    const double sinPhi = std::sin(phi);
    const double cosPhi = std::cos(phi);
    const double tanPhi = std::tan(phi);

    LatitudeTerms terms;
    terms.cosPhi = cosPhi;
    terms.tanPhi = tanPhi;
    terms.C = esp_ * cosPhi * cosPhi;
    terms.T = tanPhi * tanPhi;
    terms.N = a_ / std::sqrt(1.0 - es_ * sinPhi * sinPhi);
    terms.M = a_ * (e0_ * phi - e1_ * std::sin(2.0 * phi) + e2_ * std::sin(4.0 * phi) -
                    e3_ * std::sin(6.0 * phi));
    return terms;
}

void CoordinateConverter::ProjectTM(double lambda, double phi, double& x, double& y) const {
    ProjectTM(lambda, TermsOf(phi), x, y);
}

void CoordinateConverter::ProjectTM(double lambda, const LatitudeTerms& terms, double& x,
                                    double& y) const {
    const double tanPhi = terms.tanPhi;
    const double C = terms.C;
    const double T = terms.T;
    const double N = terms.N;
    const double M = terms.M;

    const double deltaLambda = lambda - lambda0_;
    // A is the longitude offset from the central meridian, scaled by cos φ; easting and northing
    // are power series in A.
    const double A = terms.cosPhi * deltaLambda;
    const double A2 = A * A;

    x = k0_ * N * A *
            (1.0 +
             A2 / 6.0 *
                 (1.0 - T + C + A2 / 20.0 * (5.0 - 18.0 * T + T * T + 72.0 * C - 58.0 * esp_))) +
        falseEasting_;

    // The arc from the origin plus the series in A², scaled by k0 and shifted by the false
    // northing.
    y = k0_ * (M - ml0_ +
               N * tanPhi *
                   (A2 * (0.5 + A2 / 24.0 *
                                    (5.0 - T + 9.0 * C + 4.0 * C * C +
                                     A2 / 30.0 *
                                         (61.0 - 58.0 * T + T * T + 600.0 * C - 330.0 * esp_))))) +
        falseNorthing_;
}

double GridDistance(const CoordinateConverter& converter, double lon1, double lat1, double lon2,
                    double lat2) {
    double x1 = 0.0;
    double y1 = 0.0;
    double x2 = 0.0;
    double y2 = 0.0;
    converter.Convert(lon1, lat1, x1, y1);
    converter.Convert(lon2, lat2, x2, y2);
    const double dx = x2 - x1;
    const double dy = y2 - y1;
    return std::sqrt(dx * dx + dy * dy);
}

const CoordinateConverter& UtmKGrid() {
    // A function-local static is built on the first call only; concurrent first calls wait for
    // that one initialisation. The results of SetSource and SetTarget are not checked.
    static const CoordinateConverter grid = [] {
        CoordinateConverter c;
        c.SetSource(CoordinateConverter::kWgs84, CoordinateConverter::kGeographic);
        c.SetTarget(CoordinateConverter::kWgs84, CoordinateConverter::kUtmK);
        return c;
    }();
    return grid;
}

}  // namespace movra
