// One include, of the header named by HALDUP_HEADER, built with the include
// path of one library (tests/layers/CMakeLists.txt): it builds when the header
// belongs to that library or a layer below it, and fails when it belongs to a
// layer above or beside.
#include HALDUP_HEADER
