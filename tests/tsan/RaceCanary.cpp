// SPDX-FileCopyrightText: 2026 Brisvane developers
// SPDX-License-Identifier: MIT

// Races on purpose, for the ThreadSanitizer stage to catch with its
// suppressions in force: a suppression that hid Qt's own work on the project's
// data would hide these too, and the stage would pass over real faults of the
// same kind unseen.
//   qbytearray: one thread reads a QByteArray's bytes while another appends
//               to it (the append's copy runs inside Qt's library);
//   counter:    a progress count written by a worker and read by the window's
//               thread as a plain integer.
// Each case ends the process with ThreadSanitizer's report, or says that it
// saw none.

#include <QByteArray>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <thread>

namespace {

// Keeps the reads from being optimised away.
std::atomic<unsigned> sink{0};

void QByteArrayAppendedWhileRead()
{
    QByteArray store;
    constexpr qsizetype kPiece = 64;
    constexpr qsizetype kPieces = 512;
    // Room for all of it: the bytes never move, so the reader never reads freed memory.
    store.reserve(kPiece * kPieces);
    const char* bytes = store.constData();
    const QByteArray piece(kPiece, 'x');
    std::atomic<bool> started{false};
    std::thread reader([&] {
        started = true;
        unsigned sum = 0;
        for (qsizetype i = 0; i < kPiece * kPieces; ++i)
            sum += static_cast<unsigned char>(bytes[i]);
        sink += sum;
    });
    while (!started) {
    }
    for (qsizetype i = 0; i < kPieces; ++i)
        store.append(piece);
    reader.join();
}

void PlainCounterReadWhileWritten()
{
    long long examined = 0;
    std::thread worker([&] {
        for (int i = 0; i < 100000; ++i)
            examined = i;
    });
    long long seen = 0;
    for (int i = 0; i < 100000; ++i)
        seen = examined;
    sink += unsigned(seen);
    worker.join();
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc == 2 && std::strcmp(argv[1], "qbytearray") == 0)
        QByteArrayAppendedWhileRead();
    else if (argc == 2 && std::strcmp(argv[1], "counter") == 0)
        PlainCounterReadWhileWritten();
    else {
        std::fprintf(stderr, "usage: %s qbytearray|counter\n", argv[0]);
        return 2;
    }
    std::printf("no race reported\n");
    return 0;
}
