// Every FIT input must end in an answer or in one of the reader's error texts, never in a fault.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "fit/messages.h"
#include "fit/reader_gpx.h"

namespace {

void checkText(const std::string& text) {
  if (text != "not a FIT file" && text != "the FIT file ends early (part copied?)" &&
      text != "the FIT file's check sum is wrong (damaged or part copied)" &&
      text.rfind("the FIT file is damaged: message type ", 0) != 0) {
    __builtin_trap();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  namespace fit = pathwright::core::fit;
  std::span<const std::uint8_t> bytes(data, size);
  auto all = fit::messages(bytes);
  if (!all.ok()) checkText(all.error().text());
  auto course = fit::courseGpx(bytes);
  if (!course.ok()) checkText(course.error().text());
  auto activity = fit::activityGpx(bytes, "fuzz");
  if (!activity.ok()) checkText(activity.error().text());
  return 0;
}
