// SPDX-FileCopyrightText: 2026 Brisvane developers
// SPDX-License-Identifier: MIT

// The Clean of one list at the bound: the allow list of an account with
// 333333 stale entries on each list, cleaned through the real window against
// the bundled local service, from the click on Clean to the "Done" box. The
// program runs with its real socket, HTTPS client and settings store; the
// question is answered Yes at once and the "Done" box taken as it comes.
//
// Its floor: a bare QTcpSocket client that signs in to the same service on
// the same account, then sends the same REM lines in one write and reads
// every answer. Both are timed in wall time, which is what the user waits;
// beside it, the CPU time of the client's process and of the service's, so
// that a service that is the bound on both sides shows as such.
#include "../CpuClock.h"
#include "../PaintFlag.h"
#include "../Wait.h"
#include "LocalService.h"
#include "fakes/Fakes.h"
#include "lists/ContactStore.h"
#include "platform/CurlHttpClient.h"
#include "platform/QtSettingsStore.h"
#include "platform/QtSocket.h"
#include "shell/App.h"
#include "shell/frmMain.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QGroupBox>
#include <QHostAddress>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTimer>
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

const QString kAccount = QStringLiteral("bench@synthetic.test");
const QString kPassword = QStringLiteral("bench");
// The program's first REM after its sign-in, download and presence; the
// floor numbers its REMs from the same id, so that the lines are the same
// bytes. The program's run checks this against what the service received.
constexpr int kFirstRemId = 5;

QStringList ServiceArgs(int perList)
{
    return {QStringLiteral("--synthetic"), kAccount + QLatin1Char(':') + kPassword + QLatin1Char(':') + QString::number(perList)};
}

// What the system has counted of a process's CPU time, user and system.
double ProcessCpuMs(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray text = stat.readAll();
    // The fields after the command name, which is in brackets and may hold spaces.
    const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
    if (fields.size() < 13)
        return 0;
    // utime and stime: the 14th and 15th fields of the whole line.
    const double ticks = fields[11].toDouble() + fields[12].toDouble();
    return ticks * 1000.0 / double(sysconf(_SC_CLK_TCK));
}

// The stale allow-list entries of the account, in the order the program's
// list box holds them, and so the order its Clean sends them in.
std::vector<QByteArray> AllowList(int perList)
{
    std::vector<QByteArray> addresses;
    addresses.reserve(size_t(perList));
    for (int i = 1; i <= perList; ++i)
        addresses.push_back("al" + QByteArray::number(i).rightJustified(5, '0') + "@synthetic.test");
    std::sort(addresses.begin(), addresses.end(),
              [](const QByteArray& a, const QByteArray& b) { return AddressBefore(a, b); });
    return addresses;
}

// The REM lines of a Clean of the allow list, numbered from firstId.
QByteArray RemLines(const std::vector<QByteArray>& addresses, int firstId)
{
    QByteArray lines;
    lines.reserve(qsizetype(addresses.size()) * 40);
    int id = firstId;
    for (const QByteArray& address : addresses) {
        lines += "REM ";
        lines += QByteArray::number(id++);
        lines += " AL ";
        lines += address;
        lines += "\r\n";
    }
    return lines;
}

// The clocks of one timed span: wall time, this process's CPU time and the
// service's.
struct Span {
    QElapsedTimer wall;
    CpuClock::time_point cpuStart;
    double serviceStartMs = 0;
    double wallMs = 0, cpuMs = 0, serviceCpuMs = 0;

    void Start(qint64 servicePid)
    {
        serviceStartMs = ProcessCpuMs(servicePid);
        cpuStart = CpuClock::now();
        wall.start();
    }
    void Stop(qint64 servicePid)
    {
        wallMs = double(wall.nsecsElapsed()) * 1e-6;
        cpuMs = std::chrono::duration<double, std::milli>(CpuClock::now() - cpuStart).count();
        serviceCpuMs = ProcessCpuMs(servicePid) - serviceStartMs;
    }
    void Report(benchmark::State& state, int answers) const
    {
        state.SetIterationTime(wallMs * 1e-3);
        state.counters["cpu_ms"] = cpuMs;
        state.counters["service_cpu_ms"] = serviceCpuMs;
        state.counters["answers_per_s"] = answers / (wallMs * 1e-3);
    }
};

// The program's message boxes, answered at once: Yes to the question, OK to
// the rest. onBox runs as a box comes up, before it is answered.
class AnsweringUi : public platform::Ui {
public:
    platform::MsgAnswer MessageBox(const platform::Message& message) override
    {
        titles.append(message.title);
        if (onBox)
            onBox(message.title);
        return message.buttons == platform::MsgButtons::YesNo ? platform::MsgAnswer::Yes : platform::MsgAnswer::Ok;
    }

    QStringList titles;
    std::function<void(const QString& title)> onBox;
};

// The program, signed in to the local service on the account and at its list
// panel, cleans the allow list: from the click on Clean to the "Done" box.
void BM_Clean(benchmark::State& state)
{
    const int n = int(state.range(0));
    QTemporaryDir home;  // the remembered address goes here
    qputenv("XDG_CONFIG_HOME", home.path().toLocal8Bit());
    const std::vector<QByteArray> addresses = AllowList(n);
    for (auto _ : state) {
        LocalService service(ServiceArgs(n));
        if (!service.Start(120000)) {
            state.SkipWithError("the local service did not start");
            return;
        }
        platform::QtSocket socket;
        platform::CurlHttpClient http(LocalService::CaFile());
        platform::QtSettingsStore settings;
        fakes::Process process;  // a restart would only be recorded
        AnsweringUi ui;
        App app(platform::Platform{socket, http, settings, process, ui,
                                   {QStringLiteral("127.0.0.1"), QString::number(service.DispatchPort()),
                                    QStringLiteral("127.0.0.1:") + QString::number(service.HttpsPort()), 60}});
        frmMain& window = app.Main();
        auto* email = window.Control<QLineEdit>("txtEmail");
        auto* password = window.Control<QLineEdit>("txtPassword");
        auto* logIn = window.Control<QPushButton>("cmdLogin");
        auto* panel = window.Control<QWidget>("picAll");
        auto* option = window.Control<QRadioButton>("optAL");
        auto* clean = window.Control<QPushButton>("cmdAL");
        auto* box = window.Control<QAbstractItemView>("lstAL");
        auto* frame = window.Control<QGroupBox>("fraAL");
        if (!email || !password || !logIn || !panel || !option || !clean || !box || !frame) {
            state.SkipWithError("a control was not found by its name");
            return;
        }
        {
            bench::PaintFlag painted(&window);
            window.show();
            if (!bench::RunUntil([&] { return painted.painted; }, 10000)) {
                state.SkipWithError("the window was not painted");
                return;
            }
        }

        email->setText(kAccount);
        password->setText(kPassword);
        QTimer::singleShot(0, logIn, &QPushButton::click);
        const QString full = QStringLiteral("Allow List (%1/%1)").arg(n);
        if (!bench::RunUntil([&] { return (!panel->isHidden() && box->model()->rowCount() == n && frame->title() == full) ||
                                          process.ends > 0; },
                             600000) ||
            process.ends > 0) {
            state.SkipWithError("the lists were not shown");
            return;
        }
        // The allow list chosen and on screen, and whatever that set going
        // has settled, before the clock starts.
        {
            bench::PaintFlag painted(box->viewport());
            option->click();
            if (!bench::RunUntil([&] { return painted.painted; }, 10000)) {
                state.SkipWithError("the allow list was not painted");
                return;
            }
        }
        bench::RunUntil([] { return false; }, 200);

        const qint64 pid = service.ProcessId();
        Span span;
        bool done = false;
        ui.onBox = [&](const QString& title) {
            if (title == QStringLiteral("Done") && !done) {
                span.Stop(pid);
                done = true;
            }
        };
        QTimer::singleShot(0, clean, [&] {
            span.Start(pid);
            clean->click();
        });
        if (!bench::RunUntil([&] { return done; }, 600000)) {
            state.SkipWithError("the Clean did not end");
            return;
        }
        bench::RunUntil([] { return false; }, 50);
        if (box->model()->rowCount() != 0 || frame->title() != QStringLiteral("Allow List (0/%1)").arg(n) ||
            process.ends != 0 || ui.titles != QStringList{QStringLiteral("Clean List?"), QStringLiteral("Done")}) {
            static std::string why;
            why = "the allow list was not cleaned; boxes: " + ui.titles.join(QStringLiteral(", ")).toStdString();
            state.SkipWithError(why.c_str());
            return;
        }
        // The floor sends the very bytes the program sent.
        const QByteArray received = service.Received(QStringLiteral("ns-1.bin"));
        const qsizetype first = received.indexOf("REM ");
        const QByteArray expected = RemLines(addresses, kFirstRemId);
        if (first < 0 || received.mid(first, expected.size()) != expected) {
            static std::string why;
            why = "the program's REM lines are not the floor's; its first: " +
                  received.mid(first, received.indexOf('\n', first) - first).trimmed().toStdString();
            state.SkipWithError(why.c_str());
            return;
        }
        span.Report(state, n);
    }
    state.counters["entries"] = n;
}

// Reads lines from a socket as they come.
class LineReader {
public:
    explicit LineReader(QTcpSocket& socket) : socket_(socket) {}
    // The next line that starts with prefix, without its CR LF; lines before
    // it are skipped. Empty when none came within a minute.
    QByteArray Next(const QByteArray& prefix)
    {
        QByteArray found;
        bench::RunUntil(
            [&] {
                buffer_ += socket_.readAll();
                for (qsizetype end; found.isEmpty() && (end = buffer_.indexOf("\r\n")) >= 0;) {
                    const QByteArray line = buffer_.left(end);
                    buffer_.remove(0, end + 2);
                    if (line.startsWith(prefix))
                        found = line;
                }
                return !found.isEmpty() || socket_.state() != QAbstractSocket::ConnectedState;
            },
            60000);
        return found;
    }

private:
    QTcpSocket& socket_;
    QByteArray buffer_;
};

// Every byte as %XX, as the login server wants the address and the password.
QByteArray EscapeAll(const QByteArray& bytes)
{
    QByteArray out;
    for (const char c : bytes)
        out += '%' + QByteArray::number(uchar(c), 16).rightJustified(2, '0').toUpper();
    return out;
}

// The shortest sign-in the service takes before a REM: straight to the
// notification server, the ticket from the login server in one request.
bool SignIn(LocalService& service, QTcpSocket& socket)
{
    const QByteArray account = kAccount.toUtf8();
    socket.connectToHost(QHostAddress::LocalHost, service.NsPort());
    if (!socket.waitForConnected(10000))
        return false;
    socket.write("VER 1 MSNP9\r\nCVR 2 0x0409 win 4.10 i386 MSNMSGR 5.0.0544 MSMSGS " + account + " \r\nUSR 3 TWN I " +
                 account + " \r\n");
    LineReader reader(socket);
    const QByteArray twn = reader.Next("USR 3 TWN S ");
    if (twn.isEmpty())
        return false;
    const QByteArray challenge = twn.mid(qsizetype(strlen("USR 3 TWN S ")));

    platform::CurlHttpClient http(LocalService::CaFile());
    http.Reset();
    http.Open("GET", "https://127.0.0.1:" + QByteArray::number(service.HttpsPort()) + "/login2.srf");
    http.SetHeader("Authorization", "Passport1.4 OrgVerb=GET,OrgURL=http%3A%2F%2Fmessenger%2Emsn%2Ecom,sign-in=" +
                                        EscapeAll(account) + ",pwd=" + EscapeAll(kPassword.toUtf8()) + ',' + challenge);
    bool answered = false, ok = false;
    QByteArray headers;
    // The client keeps the response only while done runs.
    http.Send(30000, [&](bool success, const QString&) {
        answered = true;
        ok = success;
        headers = http.ResponseHeaders();
    });
    if (!bench::RunUntil([&] { return answered; }, 60000) || !ok)
        return false;
    const qsizetype from = headers.indexOf("from-PP='");
    const qsizetype to = from < 0 ? -1 : headers.indexOf('\'', from + 9);
    if (to < 0)
        return false;
    socket.write("USR 4 TWN S " + headers.mid(from + 9, to - from - 9) + "\r\n");
    return !reader.Next("USR 4 OK ").isEmpty();
}

// Counts the answer lines of a stream read in pieces: REM answers and the rest.
struct AnswerCount {
    qsizetype answers = 0;
    qsizetype others = 0;
    char start[4] = {};  // the first bytes of the line under way
    int startBytes = 0;

    void Take(const char* data, qsizetype size)
    {
        for (qsizetype at = 0; at < size;) {
            for (; startBytes < 4 && at < size && data[at] != '\n'; ++at)
                start[startBytes++] = data[at];
            const void* end = memchr(data + at, '\n', size_t(size - at));
            if (!end)
                return;
            if (startBytes == 4 && memcmp(start, "REM ", 4) == 0)
                ++answers;
            else
                ++others;
            startBytes = 0;
            at = static_cast<const char*>(end) - data + 1;
        }
    }
};

// The floor: the same REM lines over a QTcpSocket to the same service, on
// the same account, from one write, to the last answer read.
void BM_CleanFloor(benchmark::State& state)
{
    const int n = int(state.range(0));
    const std::vector<QByteArray> addresses = AllowList(n);
    for (auto _ : state) {
        LocalService service(ServiceArgs(n));
        if (!service.Start(120000)) {
            state.SkipWithError("the local service did not start");
            return;
        }
        QTcpSocket socket;
        if (!SignIn(service, socket)) {
            state.SkipWithError("the floor could not sign in");
            return;
        }
        bench::RunUntil([] { return false; }, 200);

        const qint64 pid = service.ProcessId();
        AnswerCount count;
        bool over = false;
        Span span;
        QObject::connect(&socket, &QTcpSocket::readyRead, [&] {
            char piece[65536];
            for (qint64 got; (got = socket.read(piece, sizeof piece)) > 0;)
                count.Take(piece, got);
            if (!over && count.answers + count.others >= n) {
                span.Stop(pid);
                over = true;
            }
        });
        span.Start(pid);
        socket.write(RemLines(addresses, kFirstRemId));
        if (!bench::RunUntil([&] { return over || socket.state() != QAbstractSocket::ConnectedState; }, 600000) ||
            count.answers != n || count.others != 0) {
            state.SkipWithError("not every REM was answered");
            return;
        }
        span.Report(state, n);
    }
    state.counters["entries"] = n;
}

// 2000: a quick look that the cases work; 333333: the row.
BENCHMARK(BM_CleanFloor)->Arg(2000)->Arg(333333)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_Clean)->Arg(2000)->Arg(333333)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
