/*
 * Holds the server layer's state as one struct in one slot. The accessors return references into
 * that struct, so their callers share the same objects, and ResetServerState acts on all of them
 * together.
 */
#include "server/server_state.h"

#include "base/state_slot.h"
#include "server/binding.h"
#include "server/catalog.h"
#include "server/connection.h"

namespace {

// Members go in reverse order: the catalog first, the library last.
struct ServerState {
    // Declaration order fixes the order of destruction: a member that needs the library while it
    // is destroyed must stay below this one.
    BindingState binding;
    ConnectionState connection;
    cDbObjectArray objects;
    cSuserArray users;
    cPartitionArray partitions;
    cDatabaseList databases;
    cDatabaseDescriptor databaseDescriptor;
};

// constinit rules out initialisation at run time, so the slot does not depend on the order in
// which globals are constructed.
constinit StateSlot<ServerState> gServer;

ServerState& State() { return gServer.Get(); }

}  // namespace

void ResetServerState() { gServer.Reset(); }

BindingState& Binding() { return State().binding; }
ConnectionState& ServerConnection() { return State().connection; }
cDbObjectArray& DbObjects() { return State().objects; }
cSuserArray& Susers() { return State().users; }
cPartitionArray& Partitions() { return State().partitions; }
cDatabaseList& DatabaseList() { return State().databases; }
cDatabaseDescriptor& DatabaseDescriptor() { return State().databaseDescriptor; }
