// Telegrams of the telegram link turned into WebSocket events for the API
// clients: TranslateTelegram picks the row of the operation, change and
// other telegrams by the fields, makes at most one event (user
// "API_Master") and hands it to the channel's sender for its recipients,
// each kind only while its send switch of APIKonfig is on. Telegrams
// ending in the field "API_MASTER" were sent by the interface itself and
// are left alone; any other last field that ends in "_MASTER" (the marked
// telegrams of the automatic tasks of an inbound dispatch or new operation)
// is read without that mark. SubscribeEMStatus asks the central server for
// unit status telegrams.
//
// Both run on their caller's thread: the telegram link's for received
// telegrams, the sender's for telegrams sent while the link is down.
#pragma once

#include <string>

namespace vek {

// Never raises: a failure is logged "[ERROR] [API-Telegramm] (<telegram>):"
// + message and sends nothing.
void TranslateTelegram(const std::string& telegram) noexcept;

// "SUBSCRIBE|EM|1" through the service's telegram sender while SEMStatus
// is on; nothing otherwise.
void SubscribeEMStatus();

}  // namespace vek
