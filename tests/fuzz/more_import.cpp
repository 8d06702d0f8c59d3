// Feeds arbitrary bytes to the MORE loader: no crash, no hang, the rows stay
// within the bounds, and whatever it reads writes out as native XML.
#include "Importing/CVOutlineMORE.h"
#include "fuzz/ForeignImportFuzz.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzz::initializeForeignImport("fuzz_more_import");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    return fuzz::loadForeignImport(data, size, &CVOutlineMORE::_loadMOREDocument, CVOutlineMORE::MaxRows,
                                   CVOutlineMORE::MaxDepth);
}
