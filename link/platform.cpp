#include "platform.h"

namespace platform {

void print(std::FILE* stream, const QString& text)
{
    std::fputs(consoleText(text).constData(), stream);
    std::fflush(stream);
}

} // namespace platform
