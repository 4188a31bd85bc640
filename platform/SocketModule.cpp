// The socket module: the program loads it on its first connection (see
// LazySocket), so that QtNetwork is not loaded at start-up.
#include "platform/QtSocket.h"

// The name LazySocket::kFactory looks for.
extern "C" Q_DECL_EXPORT platform::Socket* BrisvaneCreateSocket()
{
    return new platform::QtSocket();
}
