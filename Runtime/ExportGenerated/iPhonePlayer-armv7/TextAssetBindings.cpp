/*
 * Supplies an empty binding table, so no internal calls are registered here.
 */
#include "Runtime/ExportGenerated/iPhonePlayer-armv7/BindingFile.h"

InternalCallRows GetTextAssetBindings()
{
    return {};
}
