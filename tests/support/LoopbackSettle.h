#pragma once
// Loopback datagrams reach their socket through the system's receive work,
// which a busy machine defers: a datagram sent may not be waiting yet when its
// receiver next looks. Tests that step peers in turn call SettleLoopback()
// before a receiver reads, so each step sees what a quiet machine shows: every
// datagram sent before it has reached its socket (or been dropped by the
// system, as any datagram may be).
namespace test {

void SettleLoopback();

}  // namespace test
