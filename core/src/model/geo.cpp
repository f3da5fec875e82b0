#include "model/geo.h"

#include <cmath>

namespace pathwright::core::model::geo {

namespace {

constexpr double pi = 3.141592653589793;

double radians(double degrees) { return degrees * pi / 180.0; }

}  // namespace

double distanceKm(const Coordinate& from, const Coordinate& to) {
    const double phi1 = radians(from.lat);
    const double phi2 = radians(to.lat);
    const double deltaPhi = phi2 - phi1;
    const double deltaLambda = (to.lon - from.lon) * pi / 180.0;
    const double s1 = std::sin(deltaPhi * 0.5);
    const double s2 = std::sin(deltaLambda * 0.5);
    const double h = s1 * s1 + s2 * ((std::cos(phi1) * std::cos(phi2)) * s2);
    double root = std::sqrt(h);
    if (std::isnan(root) || root > 1.0) root = 1.0;
    return std::asin(root) * earthDiameterKm;
}

std::vector<double> cumulativeKm(std::span<const Coordinate> line) {
    std::vector<double> running;
    running.reserve(line.size());
    double sum = 0;
    for (std::size_t i = 0; i < line.size(); ++i) {
        if (i > 0) sum += distanceKm(line[i - 1], line[i]);
        running.push_back(sum);
    }
    return running;
}

double lengthKm(std::span<const Coordinate> line) {
    double sum = 0;
    for (std::size_t i = 1; i < line.size(); ++i) sum += distanceKm(line[i - 1], line[i]);
    return sum;
}

}  // namespace pathwright::core::model::geo
