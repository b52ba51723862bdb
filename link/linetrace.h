// The line trace: every frame the tool sends and every reply it receives,
// with a millisecond time, the direction, the bytes in hex and whether the
// reply fitted its request, written to a file for diagnosing a line in the
// field. The port layer reports to it; it writes nothing unless started.
#pragma once

#include <cstdint>

#include <QString>

namespace linetrace {

// Starts writing to `path` (replacing the file). False, with the reason in
// `error`, when it cannot be written.
bool start(const QString& path, QString* error = nullptr);
void stop();
bool active();

// What the port layer saw, one line each.
void sent(const std::uint8_t* frame, unsigned n);
// A reply read for the request last sent; n == 0 when nothing came.
void received(const std::uint8_t* reply, unsigned n, bool fits);
// Bytes found on the line before a request (late or surplus), thrown away.
void discarded(const std::uint8_t* bytes, unsigned n);
// Bytes as a network line carried them, framing and all ("mbtcp": the MBAP
// header before the PDU), where they differ from the frames above or come
// in pieces.
void transport(const char* direction, const char* what, const std::uint8_t* bytes, unsigned n);
// The port opened or closed, or did not open and why.
void note(const QString& text);

} // namespace linetrace
