namespace ds::platform {
const char* platform_version() { return "1.0"; }
}  // namespace ds::platform
