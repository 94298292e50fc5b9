// Ahead of this file's own header: winsock2.h must come before windows.h, which that header brings in.
#include <winsock2.h>
#include "tests/support/LocalHttpServer.h"
#include <ws2tcpip.h>
#include <algorithm>
#include <cctype>

namespace {
// Matches on a lowercased copy against CR LF, name and colon, so name must be lowercase and the
// request line never matches. The value is cut from the original head after any spaces. Example:
// "...\r\nUser-Agent:  X\r\n" with "user-agent" gives "X"; an absent header gives empty.
std::string HeaderValue(const std::string& head, const std::string& name)
{
    std::string lower = head;
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    const std::string key = "\r\n" + name + ":";
    const size_t at = lower.find(key);
    if (at == std::string::npos) return {};
    size_t start = at + key.size();
    while (start < head.size() && head[start] == ' ') ++start;
    return head.substr(start, head.find("\r\n", start) - start);
}
}  // namespace

// The address is zero-initialised apart from the loopback IP, so its port is 0, the system picks a
// free one, and getsockname reads it back. Any failure leaves m_listener invalid and m_port 0, and
// no thread is started.
LocalHttpServer::LocalHttpServer(Handler handler) : m_handler(std::move(handler)), m_listener(INVALID_SOCKET)
{
    WSADATA data;
    if (WSAStartup(MAKEWORD(2, 2), &data) != 0) return;
    SOCKET listener = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int length = sizeof(address);
    if (listener == INVALID_SOCKET || bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
        listen(listener, 8) != 0 || getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        if (listener != INVALID_SOCKET) closesocket(listener);
        return;
    }
    m_listener = listener;
    m_port = ntohs(address.sin_port);
    // Started last, after m_listener and m_port are set, since Serve reads them from its own
    // thread.
    m_thread.Start(L"test HTTP server", [this](WorkerThread& self) { return Serve(self); });
}

LocalHttpServer::~LocalHttpServer()
{
    // The thread is stopped before the listener is closed, so Serve never selects on a closed
    // socket.
    m_thread.StopAndJoin();
    if (m_listener != INVALID_SOCKET) closesocket(m_listener);
    WSACleanup();
}

std::wstring LocalHttpServer::Address(const std::wstring& path) const
{
    return L"http://127.0.0.1:" + std::to_wstring(m_port) + path;
}

std::vector<HttpRequestRecord> LocalHttpServer::Requests()
{
    CriticalSectionScope scope(m_lock);
    return m_requests;
}

HRESULT LocalHttpServer::Serve(WorkerThread& self)
{
    while (!self.StopRequested()) {
        fd_set readable;
        FD_ZERO(&readable);
        FD_SET(m_listener, &readable);
        timeval wait{0, 50000};
        // The 50 ms timeout bounds how long a stop request waits to be seen; Winsock ignores
        // select's first argument.
        if (select(0, &readable, nullptr, nullptr, &wait) <= 0) continue;
        const SOCKET connection = accept(m_listener, nullptr, nullptr);
        if (connection == INVALID_SOCKET) continue;
        // Connections are answered one at a time on this thread, each closed once answered.
        Answer(connection, self);
        closesocket(connection);
    }
    return S_OK;
}

void LocalHttpServer::Answer(uintptr_t connection, const WorkerThread& self)
{
    std::string head;
    char buffer[4096];
    // Reads until the blank line that ends the headers; the body is never read. A client that
    // closes first leaves no record.
    while (head.find("\r\n\r\n") == std::string::npos) {
        const int received = recv(connection, buffer, sizeof(buffer), 0);
        if (received <= 0) return;
        head.append(buffer, size_t(received));
    }
    HttpRequestRecord record{head.substr(0, head.find("\r\n")), HeaderValue(head, "user-agent")};
    {
        CriticalSectionScope scope(m_lock);
        m_requests.push_back(record);
    }
    // The path lies between the first two spaces: "GET /a?b HTTP/1.1" gives "/a?b".
    const size_t pathStart = record.requestLine.find(' ') + 1;
    const std::string path = record.requestLine.substr(pathStart, record.requestLine.find(' ', pathStart) - pathStart);
    const HttpAnswer answer = m_handler(path);
    // Example: body "abc" with repeats 4 declares Content-Length: 12. Repeats 0 declares none, and
    // the end of the connection marks the body's end.
    const std::string length =
        answer.repeats ? "Content-Length: " + std::to_string(answer.body.size() * answer.repeats) + "\r\n" : "";
    const std::string response = "HTTP/1.1 " + std::to_string(answer.status) + " " + answer.statusText + "\r\n" +
                                 "Content-Type: text/xml\r\nConnection: close\r\n" + length + answer.extraHeaders +
                                 "\r\n";
    const auto sendAll = [connection](const std::string& data) {
        for (size_t sent = 0; sent < data.size();) {
            const int count = send(connection, data.data() + sent, int(data.size() - sent), 0);
            if (count <= 0) return false;
            sent += size_t(count);
        }
        return true;
    };
    // A long body is sent piece by piece: the test program's own memory stays what it was.
    bool sending = sendAll(response);
    // Stops when a send fails, when the count is reached, or when the server is asked to stop.
    for (size_t sent = 0; sending && (answer.repeats == 0 || sent < answer.repeats) && !self.StopRequested(); ++sent)
        sending = sendAll(answer.body);
    // Ends the sending side so that the client sees the end of the body before Serve closes the
    // socket.
    shutdown(connection, SD_SEND);
}
