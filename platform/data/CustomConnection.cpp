/*
 * Keeps the connection's client list and dataset list in step, and runs the connect and disconnect
 * sequences. Registering, unregistering and free notifications edit both vectors together. Every
 * registered client whose event is set hears connect events, datasets included.
 */
#include "platform/data/CustomConnection.h"

#include <algorithm>

#include "platform/data/DataSet.h"

void TCustomConnection::SetConnected(bool connected) {
  if (connected == GetConnected()) return;
  if (connected) {
    if (BeforeConnect) BeforeConnect(*this);
    DoConnect();
    // Clients hear of a connect after DoConnect and of a disconnect before DoDisconnect, so in
    // both cases the store is connected while they react.
    SendConnectEvent(true);
    if (AfterConnect) AfterConnect(*this);
  } else {
    if (BeforeDisconnect) BeforeDisconnect(*this);
    SendConnectEvent(false);
    DoDisconnect();
    if (AfterDisconnect) AfterDisconnect(*this);
  }
}

void TCustomConnection::RegisterClient(TComponent* client, TConnectChangeEvent event) {
  if (client == nullptr) return;
  // Unregistering first keeps each client listed once; registering again replaces its event.
  UnRegisterClient(client);
  if (auto* dataSet = dynamic_cast<TDataSet*>(client)) FDataSets.push_back(dataSet);
  FClients.push_back(TClient{client, std::move(event)});
  FreeNotification(client);
}

void TCustomConnection::UnRegisterClient(TComponent* client) {
  const bool known = std::any_of(FClients.begin(), FClients.end(),
                                 [client](const TClient& c) { return c.Client == client; });
  // An unknown client is left alone, so no free notification is removed that RegisterClient did
  // not request.
  if (!known) return;
  std::erase_if(FClients, [client](const TClient& c) { return c.Client == client; });
  std::erase_if(FDataSets, [client](TDataSet* d) { return d == client; });
  RemoveFreeNotification(client);
}

void TCustomConnection::SendConnectEvent(bool connecting) {
  // A handler may register or unregister clients; work on a copy.
  const std::vector<TClient> clients = FClients;
  for (const TClient& client : clients)
    if (client.Event) client.Event(*client.Client, connecting);
}

void TCustomConnection::Notification(TComponent* component, TOperation operation) {
  if (operation != opRemove) return;
  std::erase_if(FClients, [component](const TClient& c) { return c.Client == component; });
  std::erase_if(FDataSets, [component](TDataSet* d) { return d == component; });
}
