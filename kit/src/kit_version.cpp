namespace pathwright::kit {

/// The layer's name, so a build can tell which libraries it carries.
const char* layerName() { return "kit"; }

}  // namespace pathwright::kit
