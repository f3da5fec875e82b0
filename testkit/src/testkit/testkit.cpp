namespace pathwright::testkit {

/// Keeps the library non-empty while it is still small.
const char* testkitVersion() { return "1"; }

}  // namespace pathwright::testkit
