#pragma once
// Feeds one WebSocket endpoint of a PlatformWorld a sequence of messages, the way the server's
// session does, but with a peer that only records: no socket, no thread, no timer.
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/support/fuzz_input.h"
#include "fuzz/support/platform_world.h"
#include "websocket_handler.h"

namespace ds::fuzz {

// What the endpoint did over the connection.
struct WsTranscript {
    bool upgraded = false;
    std::vector<Message> sent;  // in order
    bool closed = false;        // a close frame was queued
    unsigned short close_code = 0;
    std::string close_reason;
    bool dropped = false;
};

// Upgrades `target` (path and query) and hands the messages on (with "@STORAGE@" standing for
// the world's storage directory: the file pull names absolute server paths, which a seed cannot
// know) one at a time until the endpoint
// closes or drops the connection, then ends it as a client that went away would. A callback that
// throws closes the connection with 1011, as the session does. Throws InvariantBroken when a
// close code could not be sent, or when something landed outside the data directory.
WsTranscript drive_websocket(PlatformWorld& world, const std::string& target, std::vector<Message> messages);

}  // namespace ds::fuzz
