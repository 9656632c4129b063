#pragma once
// Whether a JACK server is running, asked without starting one. RtMidi's JACK backend
// crashes when no server runs, and a JACK client would otherwise try to start a server, so
// every JACK use in this layer asks here first. The server name is the default one
// ($JACK_DEFAULT_SERVER, else "default").

namespace io_driver {

bool jack_server_running() noexcept;

}  // namespace io_driver
