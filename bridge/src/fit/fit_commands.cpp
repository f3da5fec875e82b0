// SPDX-License-Identifier: GPL-3.0-or-later
#include "fit/fit_commands.h"

#include <chrono>

#include "call/base64.h"
#include "fit/course.h"
#include "fit/reader_gpx.h"
#include "route/route_builder.h"

namespace pathwright::bridge::fit {

namespace {

namespace core_fit = core::fit;

// The most points asked for when a line is thinned for a course.
constexpr std::uint64_t kCoursePointLimit = 3000;
constexpr double kCourseSpeedKmh = 10;

// Splits the clock's nanoseconds into whole seconds and a rest that is never negative.
core::model::Instant now() {
    const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(
                        std::chrono::system_clock::now().time_since_epoch())
                        .count();
    std::int64_t seconds = ns / 1000000000;
    std::int64_t rest = ns % 1000000000;
    // Division rounds toward zero, so a time before the epoch leaves a negative rest. For -1 ns, 0
    // seconds and -1 become -1 seconds and 999999999.
    if (rest < 0) {
        --seconds;
        rest += 1000000000;
    }
    return {seconds, static_cast<std::uint32_t>(rest)};
}

// The answer {"gpx": base64 of the text}, the base64 written as the GPX is into the block the
// caller is given, so a long track's text is never held whole beside it, nor the answer twice.
class Base64Answer final : public core_fit::TextSink {
  public:
    void expect(std::size_t bytes) override {
        // Base64 takes 4 characters for every 3 bytes, rounded up, and 2 more close the JSON. For
        // 10 bytes that is 16 + 2 = 18. This only reserves room; it does not limit what may be
        // appended.
        answer_.reserve(answer_.size() + (bytes + 2) / 3 * 4 + 2);
    }
    void append(std::string_view piece) override {
        base64_.append({reinterpret_cast<const std::uint8_t*>(piece.data()), piece.size()});
        moveOn();
    }
    // Call once, after the last append: the encoder has to be finished before the closing quote
    // goes in, and the buffer is moved out.
    call::JsonBuffer finish() {
        base64_.finish();
        moveOn();
        answer_ += "\"}";
        return std::move(answer_);
    }

  private:
    // Passes on what the encoder has written so far and empties the piece, so nothing is added
    // twice.
    void moveOn() {
        answer_.append(piece_);
        piece_.clear();
    }

    call::JsonBuffer answer_{"{\"gpx\":\""};
    std::string piece_;  // the base64 of one piece of the text
    // Built on piece_, so it must stay declared after it: members are initialised in the order
    // they are declared.
    call::Base64Appender base64_{piece_};
};

// Three outcomes: an error becomes a failure, false becomes a null "gpx" and whatever was written
// is dropped, and true hands over the finished buffer.
call::Answer gpxAnswer(const core_fit::Result<bool>& written, Base64Answer& answer) {
    if (!written.hasValue()) return call::Failure{written.error().text()};
    if (!written.value()) return call::Json{{"gpx", nullptr}};
    return answer.finish();
}

}  // namespace

call::Answer course(const call::Request& request) {
    const auto name = request.text("name");
    if (!name) return name.failure();
    const auto line = request.line("line");
    if (!line) return line.failure();

    core::model::Track track;
    track.name = *name;
    track.points.reserve(line->size());
    for (const auto& pair : *line) {
        core::model::TrackPoint point;
        point.coordinate = {pair[0], pair[1]};
        track.points.push_back(std::move(point));
    }
    // The line is wrapped in a track because the thinning works on tracks.
    const auto thinned = core::route_builder::trackToFollowWithin(track, *name, kCoursePointLimit);
    const call::Failure tooFew{"the course has fewer than 2 points"};
    if (!thinned) return tooFew;
    // The file and the "points" figure both come from this thinned path, so the count may be lower
    // than that of the line sent.
    const std::vector<core::model::Coordinate> points = thinned->path();
    const auto file = core_fit::course(*name, points, std::nullopt, 0, now(), kCourseSpeedKmh);
    if (!file) return tooFew;
    return call::Json{{"data", call::base64(*file)},
                      {"fileName", core_fit::courseFileName(*name)},
                      {"points", points.size()}};
}

call::Answer courseGpx(const call::Request& request) {
    if (!request.file()) return call::Failure{"no file given"};
    Base64Answer answer;
    // The reader fills the answer while the first argument is worked out, so the text is complete
    // before gpxAnswer looks at it.
    return gpxAnswer(core_fit::courseGpx(*request.file(), answer), answer);
}

call::Answer activity(const call::Request& request) {
    if (!request.file()) return call::Failure{"no file given"};
    // Optional: if it cannot be read, the activity is still converted, with an empty creator.
    const std::string creator = request.text("creator").valueOr("");
    Base64Answer answer;
    return gpxAnswer(core_fit::activityGpx(*request.file(), creator, answer), answer);
}

call::Table commands() {
    static constexpr call::Command names[] = {
        {"fit.course", course},
        {"fit.courseGPX", courseGpx},
        {"fit.activity", activity},
    };
    return {"fit.", call::Step::own, names};
}

}  // namespace pathwright::bridge::fit
