// What a device is: read device identification (FC 43/14), and where the
// device does not answer it, report server id (FC 17); the handler of
// IdentifyButton.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Ask the slave LinkSettings.slaveId on the open port what it is: the basic
// objects, then the regular ones where its conformity level offers them,
// each stream followed through "more follows"; where FC 43 fails, FC 17.
// Every request and answer goes into the log as a command's do, then one
// line per object ("    Hersteller: ...") or the FC 17 line. Returns the
// text for the "Gerät" cell of a find: vendor, product and version, the
// server id, or the failure of FC 17 when both failed.
std::string IdentifyDevice();
// The data of an FC 17 answer: the bytes in hex, the text of those after
// the server id where they are all printable, and the run indicator where
// the byte after the first is 00 ("angehalten") or FF ("läuft").
std::string ServerIdText(const std::vector<uint8_t>& data);
// How the log names object id: "Hersteller", "Produkt", ...; "Objekt 0x07"
// past the regular ones.
std::string ObjectName(uint8_t id);
// The handler of IdentifyButton: IdentifyDevice for the slave of SlaveIdSpin.
void IdentifyCommand();
