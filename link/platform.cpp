/*
 * Printing is writing with the success flag dropped.
 */
#include "platform.h"

namespace platform {

void print(std::FILE* stream, const QString& text) { write(stream, text); }

} // namespace platform
