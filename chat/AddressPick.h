#pragma once
// Choosing the own address and the broadcast address from the interface
// list text (platform/InterfaceListText.h), read as name=value lines.

#include <functional>
#include <string>

namespace kelvo {

// Where the start-up and the network watch get the interface list text:
// ListInterfaces in the program, a fixed text in tests.
using InterfaceListProvider = std::function<std::string()>;

// The value of the first line "name=value" of the list, or nothing.
bool InterfaceListValue(const std::string& list, const std::string& name, std::string& value);

// Without a wanted address: the first interface address that is not
// 127.0.0.1. With one: the wanted address itself when an interface has it.
// "127.0.0.1" when there is no such interface.
std::string PickOwnAddress(const std::string& list, const std::string& wanted = std::string());

// The reported broadcast address of the interface that has the address
// (of the first non-loopback interface when the address is empty);
// "255.255.255.255" when there is none.
std::string PickBroadcastAddress(const std::string& list, const std::string& address);

} // namespace kelvo
