#pragma once

// Track lengths are measured on a plane grid: each fix is projected with an
// ellipsoidal transverse Mercator projection onto the UTM-K grid (central
// meridian 127.5° E, origin 38° N, scale 0.9996, false easting 1000000 m, false
// northing 2000000 m) and straight-line distances are summed.
//
// The series and the literals below are the ones the Windows program measured
// with; the e0 term (e²/64) is not the textbook one, so northings differ from
// PROJ by up to about a metre across Korea. Distances in saved tracks depend on
// these exact numbers, so they stay as they are.

namespace movra {

// Degrees and radians are converted with this value of π, not with M_PI.
inline constexpr double kPi = 3.14159265358979;

class CoordinateConverter {
public:
    static constexpr int kWgs84 = 1;       // ellipsoid index
    static constexpr int kGeographic = 0;  // system index: longitude/latitude in degrees
    static constexpr int kUtmK = 7;        // system index: transverse Mercator, UTM-K parameters

    // Only WGS 84 and the two systems above are known; an unknown index is
    // refused (false) and leaves the converter as it was. The source system is
    // always geographic.
    bool SetSource(int ellipsoid, int system);
    bool SetTarget(int ellipsoid, int system);

    // Geographic side: x = longitude, y = latitude in degrees. Grid side:
    // x = easting, y = northing in metres. A geographic target passes the
    // degrees through.
    void Convert(double xIn, double yIn, double& xOut, double& yOut) const;

    // Longitude and latitude in radians to easting and northing on the target grid.
    void ProjectTM(double lambda, double phi, double& x, double& y) const;

    // The part of the projection that depends on the latitude alone, and most
    // of its work: the sine, cosine and tangent of the latitude, three more
    // sines and a square root.
    struct LatitudeTerms {
        double cosPhi = 0.0;
        double tanPhi = 0.0;
        double C = 0.0;
        double T = 0.0;
        double N = 0.0;
        double M = 0.0;
    };

    // Convert for the fixes of a track in their order, with the same numbers
    // to the last bit. Fixes in a row often keep their latitude (a vehicle
    // standing or driving due east or west stays on the same float value);
    // `last` keeps the terms of the latitude seen last, and they are worked
    // out again only when it changes.
    struct LatitudeMemo {
        bool valid = false;
        double degrees = 0.0;
        LatitudeTerms terms;
    };
    void Convert(double xIn, double yIn, double& xOut, double& yOut, LatitudeMemo& last) const;

private:
    LatitudeTerms TermsOf(double phi) const;
    void ProjectTM(double lambda, const LatitudeTerms& terms, double& x, double& y) const;

    // With one ellipsoid known and the source always geographic, the target
    // system is the only choice that changes what Convert does.
    int targetSystem_ = kGeographic;

    // Derived by SetTarget from the target ellipsoid and system.
    double a_ = 0.0;
    double es_ = 0.0;   // e²
    double esp_ = 0.0;  // e′²
    double e0_ = 0.0;
    double e1_ = 0.0;
    double e2_ = 0.0;
    double e3_ = 0.0;
    double ml0_ = 0.0;
    double k0_ = 1.0;
    double lambda0_ = 0.0;
    double phi0_ = 0.0;
    double falseNorthing_ = 0.0;
    double falseEasting_ = 0.0;
};

// The converter from WGS 84 degrees to the UTM-K grid that every track length,
// stop and place distance of the program is measured with. Set up once; it
// keeps no state, so any thread may use it.
const CoordinateConverter& UtmKGrid();

// The grid distance in metres between two geographic positions (degrees), as
// one step of a track is measured.
double GridDistance(const CoordinateConverter& converter, double lon1, double lat1, double lon2,
                    double lat2);

}  // namespace movra
