// The Wine prefix of nobody's, which CI makes anew for each of its runs: compiled apart
// from the tests that use it, so that a new one rebuilds no more than this.

namespace tarnwick {

extern const char* const kNobodyWinePrefix;
const char* const kNobodyWinePrefix = TARNWICK_NOBODY_WINEPREFIX;

}  // namespace tarnwick
