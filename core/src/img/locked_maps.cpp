#include "img/locked_maps.h"

#include <atomic>

namespace pathwright::core::img_check {
namespace {

std::atomic<bool (*)(const std::filesystem::path&)> imageTest{nullptr};
std::atomic<bool (*)(const std::vector<std::string>&)> tileTest{nullptr};

}  // namespace

void setLockRecogniser(LockRecogniser recogniser) {
    imageTest = recogniser.image;
    tileTest = recogniser.tile;
}

bool imageIsLocked(const std::filesystem::path& path) {
    const auto test = imageTest.load();
    return test != nullptr && test(path);
}

bool tileIsLocked(const std::vector<std::string>& files) {
    const auto test = tileTest.load();
    return test != nullptr && test(files);
}

}  // namespace pathwright::core::img_check
