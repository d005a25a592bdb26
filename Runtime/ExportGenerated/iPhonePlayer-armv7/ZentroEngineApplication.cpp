/*
 * Returns an empty row set: this group binds no calls.
 */
#include "Runtime/ExportGenerated/iPhonePlayer-armv7/BindingFile.h"

InternalCallRows GetZentroEngineApplicationBindings()
{
    return {};
}
