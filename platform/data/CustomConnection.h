// The connection base class: a component that connects to a data store and that datasets
// register with. Setting Connected runs, in this order,
//   connecting:    BeforeConnect, DoConnect, the clients' connect events, AfterConnect;
//   disconnecting: BeforeDisconnect, the clients' connect events, DoDisconnect,
//                  AfterDisconnect.
// Nothing happens when the wanted state is the current one (GetConnected). Registered
// datasets are listed in DataSets; other clients only hear the connect events. A client
// that is destroyed leaves the lists by itself; a connection that is destroyed tells its
// clients through Notification (opRemove).
#pragma once

#include <functional>
#include <vector>

#include "platform/Object.h"

class TDataSet;

class TCustomConnection : public TComponent {
 public:
  using TConnectChangeEvent = std::function<void(TObject& sender, bool connecting)>;

  explicit TCustomConnection(TComponent* owner = nullptr) : TComponent(owner) {}
  // A concrete connection must disconnect in its own destructor (the overrides are gone by
  // the time this one runs).
  ~TCustomConnection() override = default;

  bool Connected() const { return GetConnected(); }
  void SetConnected(bool connected);
  void Open() { SetConnected(true); }
  void Close() { SetConnected(false); }

  std::function<void(TCustomConnection&)> BeforeConnect, AfterConnect;
  std::function<void(TCustomConnection&)> BeforeDisconnect, AfterDisconnect;

  // A dataset client is listed in DataSets; every client's event (when given) hears
  // connecting and disconnecting.
  void RegisterClient(TComponent* client, TConnectChangeEvent event = nullptr);
  void UnRegisterClient(TComponent* client);
  int DataSetCount() const { return static_cast<int>(FDataSets.size()); }
  TDataSet* DataSets(int index) const { return FDataSets.at(static_cast<size_t>(index)); }

 protected:
  virtual void DoConnect() {}
  virtual void DoDisconnect() {}
  virtual bool GetConnected() const { return false; }
  virtual void SendConnectEvent(bool connecting);
  void Notification(TComponent* component, TOperation operation) override;

 private:
  struct TClient {
    TComponent* Client;
    TConnectChangeEvent Event;
  };
  std::vector<TDataSet*> FDataSets;
  std::vector<TClient> FClients;
};
