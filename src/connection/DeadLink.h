#pragma once
// A connection whose far end vanished without a word (a router that forgot
// it, an unplugged cable, a server host that lost power) shows nothing until
// the bot writes, and a write that is never answered is retried by TCP for
// a quarter of an hour. These settings make the system give up on such a
// link within three minutes, so that reconnecting starts.
class QAbstractSocket;

struct DeadLinkTimes
{
    int idleSeconds = 45;       // TCP_KEEPIDLE: quiet this long, start probing
    int probeSeconds = 10;      // TCP_KEEPINTVL: between probes
    int probes = 5;             // TCP_KEEPCNT: unanswered probes that end it
    int unackedMs = 100000;     // TCP_USER_TIMEOUT: sent data unanswered this long ends it

    // The longest a dead link can go unnoticed by a client that writes at
    // least every `quietMs` (the bot's own keep-alive): an idle link is
    // probed, and what the client writes meanwhile goes unanswered.
    int worstCaseMs(int quietMs) const
    {
        const int probing = (idleSeconds + probeSeconds * probes) * 1000;
        const int writing = quietMs + unackedMs;
        return probing > writing ? probing : writing;
    }
};

// On a connected socket. False when the system refused one of the settings
// (or has none of them: only keep-alive itself is set then).
bool DetectDeadLinks(QAbstractSocket &socket, const DeadLinkTimes &times = {});
