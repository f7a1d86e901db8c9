// The studio's version, as shown on the start screen and sent by the update check.
const char *TAV_versionString(void) { return TAV_VERSION; }
