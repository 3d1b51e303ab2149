/*
 * Turns the typed events a ProtocolEngine has queued into strings and gathers them until a test
 * asks for them. A test wires the log to an engine, then Take drains the engine's queue through
 * Pull, which renders what it keeps with Describe, and hands over the lines in the order they were
 * raised. The log holds only a pointer, so a test that replaces its engine must wire the new one
 * before the next Take.
 */
#pragma once
// Every engine event as one line of text, so a test can compare what was
// raised, in order, with one expectation. Take() first takes what the
// engine has queued.

#include <string>
#include <variant>
#include <vector>

#include "net/ProtocolEngine.h"

namespace kelvo::testing {

inline std::string Describe(const EngineEvent& event) {
    auto status = [](PeerStatus s) { return std::string(1, StatusCode(s)); };
    // There is no catch-all branch, so an event type added to the variant stops the build here
    // until it gets a line of its own.
    return std::visit(
        Overloaded{
            [](const PeerAnnounced& e) {
                std::string line = "NewUser " + e.Nick + "|" + e.StatusCode + "|" + e.Topic;
                for (const std::string& c : e.Channels) line += "|" + c;
                return line + " " + e.Address;
            },
            [](const PeerLeft& e) { return "UserExit " + e.Nick + " " + e.Address; },
            [](const PeerLost& e) { return "UserLost " + e.Peer.Nick + " " + e.Peer.Address; },
            [&](const PeerStatusChanged& e) {
                return "UserStatus " + e.Peer.Nick + " " + status(e.Peer.Status) + " " + e.Peer.StatusText + " was " +
                       status(e.Previous);
            },
            [](const NickChanged& e) { return "NickChange " + e.OldNick + ">" + e.NewNick + " " + e.Address; },
            [](const TopicChanged& e) { return "TopicChange " + e.Topic.Channel; },
            [](const ChatLineReceived& e) { return "ChatLine " + e.From + " " + e.Channel + " " + e.Text; },
            [](const PrivateMessageReceived& e) { return "Private " + e.From + " " + e.Text + " " + e.Address; },
            [](const MessageToAllReceived& e) { return "Multi " + e.From + " " + e.Text + " " + e.Address; },
            [](const DeliveryConfirmed& e) { return "Confirm " + e.Peer.Nick + " " + std::to_string(e.Code); },
            [](const DeliveryFailed& e) { return "Undelivered " + e.Peer.Nick + " " + std::to_string(e.Code); },
            [](const InfoReceived& e) { return "UserInfo " + e.From + " " + e.Text + " " + e.Address; },
            [](const BellRung& e) { return "Bell " + e.Peer.Nick + " " + std::to_string(e.Number); },
            [](const UnknownCommand& e) { return "UnknownCommand " + std::to_string(e.Code) + " " + e.Address; },
            [](const SendFailed&) { return std::string("SendFailed"); },
            [](const PeersChanged&) { return std::string("PeersChanged"); },
        },
        event);
}

struct EventLog {
    ProtocolEngine* engine = nullptr;
    bool withPeersChanged = false; // the table's change mark is left out unless asked for
    std::vector<std::string> lines;
    void Wire(ProtocolEngine& e) { engine = &e; }
    // Takes the engine's queued events into the log.
    void Pull() {
        if (!engine) return;
        // A PeersChanged that is not wanted still leaves the queue, so setting withPeersChanged
        // afterwards does not bring it back.
        while (auto event = engine->PollEvent())
            if (withPeersChanged || !std::holds_alternative<PeersChanged>(*event)) lines.push_back(Describe(*event));
    }
    std::vector<std::string> Take() {
        Pull();
        auto out = std::move(lines);
        lines.clear();
        return out;
    }
};

} // namespace kelvo::testing
