// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/atomic_file.h"

#include "base/stored_file.h"

namespace pathwright::kit {
namespace {

// Writes files through the base store functions and turns their errors into text for people. Both
// public functions fill in the options, make one call and pass its result through reason, where an
// empty optional means success. The text names the step that failed and the path concerned: the
// destination's folder for the first two steps, the temporary file for the later ones.
std::string stepText(const base::StoreError& error, const std::filesystem::path& destination) {
    const std::string temporary = error.temporary.string();
    switch (error.step) {
        case base::StoreStep::folder:
            return "could not make the folder " + destination.parent_path().string();
        case base::StoreStep::create:
            return "could not create a temporary file in " + destination.parent_path().string();
        case base::StoreStep::read:
            return "could not open " + temporary;
        case base::StoreStep::write:
            return "could not write " + temporary;
        case base::StoreStep::mode:
            return "could not set the permissions of " + temporary;
        case base::StoreStep::sync:
            return "could not synchronise " + temporary;
        case base::StoreStep::close:
            return "could not close " + temporary;
        case base::StoreStep::rename:
            return "could not rename " + temporary + " to " + destination.string();
    }
    // Reached only by a step value without a case above. Leaving out a default lets compilers warn
    // when a new step is added and not handled.
    return "could not write " + destination.string();
}

std::optional<std::string> reason(const base::Result<void, base::StoreError>& stored,
                                  const std::filesystem::path& destination) {
    if (stored) return std::nullopt;
    // The system's own explanation follows the step, as in "could not write /a/t: " and then its
    // text.
    return stepText(stored.error(), destination) + ": " + stored.error().systemText();
}

}  // namespace

// The caller supplies a finished temporary file. No folder creation is requested here, unlike in
// writeFileAtomically.
std::optional<std::string> putInPlace(const std::filesystem::path& temporary,
                                      const std::filesystem::path& destination, mode_t mode) {
    base::StoreOptions options;
    options.mode = mode;
    return reason(base::putInPlace(temporary, destination, options), destination);
}

std::optional<std::string> writeFileAtomically(const std::filesystem::path& path,
                                               std::string_view bytes, mode_t mode) {
    base::StoreOptions options;
    options.mode = mode;
    // Missing parent folders are requested here, which fits AppFolders: it only names folders and
    // leaves making them to the writers.
    options.makeFolders = true;
    return reason(base::storeFile(path, bytes, options), path);
}

}  // namespace pathwright::kit
