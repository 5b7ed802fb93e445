// Any bytes from a telnet client, split into reads at arbitrary points: the codec must never
// crash, never hand the board more bytes than arrived, and, once both ends agreed on binary,
// carry the board's output to a peer codec unchanged.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "serial/telnet_codec.h"

using zq::serial::TelnetCodec;
using zq::serial::TelnetRole;
using zq::serial::TelnetSink;

namespace {

struct Collect final : TelnetSink {
    void on_data(std::span<const std::uint8_t> b) override { data.append(b.begin(), b.end()); }
    void on_send(std::span<const std::uint8_t> b) override { sent.append(b.begin(), b.end()); }
    std::string data, sent;
};

std::span<const std::uint8_t> view(const std::string& s) {
    return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    // The first byte sets the read size.
    std::size_t chunk = data[0] % 16 + 1;
    Collect sink;
    TelnetCodec codec{sink};
    codec.start();
    for (std::size_t at = 1; at < size; at += chunk) {
        std::size_t n = at + chunk <= size ? chunk : size - at;
        codec.feed({data + at, n});
    }
    if (sink.data.size() > size) std::abort();

    // The same bytes as board output, through a pair of codecs that agreed on binary.
    Collect server_sink, client_sink;
    TelnetCodec server{server_sink, TelnetRole::Server};
    TelnetCodec client{client_sink, TelnetRole::Client};
    server.start();
    for (int round = 0; round < 3; ++round) {
        client.feed(view(server_sink.sent));
        server_sink.sent.clear();
        server.feed(view(client_sink.sent));
        client_sink.sent.clear();
    }
    if (!server.binary_to_client() || !client.binary_from_client()) std::abort();
    client_sink.data.clear();
    server.send({data + 1, size - 1});
    client.feed(view(server_sink.sent));
    if (client_sink.data != std::string(reinterpret_cast<const char*>(data + 1), size - 1)) std::abort();
    return 0;
}
