/*
 * Serves the three CORBA objects and wraps each incoming call in a TCallLog and a Serve guard,
 * which turn task errors and other exceptions into Kelda::ServerFailure answers. TCorbaServer's
 * constructor builds omniORB options for the requested loopback endpoints and activates the
 * servants under their names in the omniINSPOA. It then reads the TransactEngine object reference
 * back through TCdrReader to learn which ports were actually bound. The servants share the
 * TServerContext passed in and live in TState, so they outlive the ORB shutdown that the
 * destructor waits for.
 */
#include "CorbaServer.h"

#include <array>
#include <chrono>
#include <stdexcept>
#include <vector>

#include "AnswerCompression.h"
#include "CompressionUtils.h"
#include "CorbaSslContext.h"
#include "Durnex.hh"
#include "ServerLog.h"
#include "TaskRunner.h"

namespace {

// Passed as omniORB's giopMaxMsgSize, the largest GIOP message the ORB accepts.
constexpr const char* SMaxMessageBytes = "268435456";

// The one CORBA call being served, timed and logged like an HTTP request.
class TCallLog {
public:
  TCallLog(const char* AMethod, CORBA::ULong ASession) : FMethod(AMethod), FSession(ASession) {}
  // Writes one log line when the servant method returns or unwinds. The log object is declared
  // before Serve runs, so any Note that Serve's handlers set is already in place. The time is
  // counted from construction.
  ~TCallLog() {
    auto micros = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - FStarted);
    ServerLog("corba " + FMethod + " session=" + std::to_string(FSession) + " in=" + std::to_string(In) +
              " out=" + std::to_string(Out) + (Zip ? " gz " : " ") + Note + " " + std::to_string(micros.count()) + "us");
  }
  // Byte counts the servant fills in; Out is the size of the answer after any compression.
  size_t In = 0, Out = 0;
  bool Zip = false;
  std::string Note;

private:
  std::string FMethod;
  CORBA::ULong FSession;
  std::chrono::steady_clock::time_point FStarted = std::chrono::steady_clock::now();
};

// The exception a servant raises to send its text back to the client; Serve passes it on
// unchanged.
[[noreturn]] void Fail(const std::string& AText) { throw Kelda::ServerFailure(AText.c_str()); }

// Anything other than the server's own failure reaches the client as its error answer.
template <class F>
auto Serve(TCallLog& ALog, F&& ABody) {
  // The body's value is returned as is. A ServerFailure already raised with Fail, such as an
  // unknown provider, is rethrown so its text is not wrapped again. A TTaskError keeps its code
  // and alternate message in ErrorAnswer, and any other std::exception is answered with code -1.
  try {
    return ABody();
  } catch (const Kelda::ServerFailure&) {
    throw;
  } catch (const TTaskError& E) {
    ALog.Note = "error";
    Fail(ErrorAnswer(E.Code, E.what(), E.AlterMsg));
  } catch (const std::exception& E) {
    ALog.Note = "failure";
    Fail(ErrorAnswer(-1, E.what()));
  }
}

TSessionInfo ResolveSession(CORBA::ULong ASession, TServerContext& AServer) {
  // A session of 0, and a session whose low bits match no open one, both resolve to a default
  // TSessionInfo, so the call still runs.
  if (ASession == 0) return {};
  return AServer.Data.FindSessionByLowBits(ASession).value_or(TSessionInfo{});
}

Kelda::Bytes* BytesOf(const std::string& AText) {
  // The sequence is created with room for the whole text and then given that length; it is
  // returned to the ORB as the call's result.
  auto* bytes = new Kelda::Bytes(static_cast<CORBA::ULong>(AText.size()));
  bytes->length(static_cast<CORBA::ULong>(AText.size()));
  if (!AText.empty()) std::copy(AText.begin(), AText.end(), bytes->get_buffer());
  return bytes;
}

Kelda::FieldDefs FieldDefsOf(const std::vector<TFieldDef>& AFields) {
  Kelda::FieldDefs defs;
  const auto count = static_cast<CORBA::ULong>(AFields.size());
  // The four sequences are parallel: index i in each describes field i, in the order of AFields.
  defs.types.length(count);
  defs.names.length(count);
  defs.lengths.length(count);
  defs.scales.length(count);
  for (CORBA::ULong i = 0; i < count; ++i) {
    defs.types[i] = AFields[i].Type;
    defs.names[i] = AFields[i].Name.c_str();
    defs.lengths[i] = AFields[i].Length;
    defs.scales[i] = AFields[i].Scale;
  }
  return defs;
}

class TSessionProviderServant : public POA_Kelda::SessionProvider {
public:
  explicit TSessionProviderServant(TServerContext& AServer) : FServer(AServer) {}
  void Attach(CORBA::ULong ASession) override {
    TCallLog log("Attach", ASession);
    Serve(log, [&] {
      // Only checks that the session is still open; a closed one becomes a TTaskError, which Serve
      // turns into an error answer.
      if (!FServer.Data.FindSessionByLowBits(ASession))
        throw TTaskError(ERR_SESSION_CLOSED, "Сессия закрыта. Необходимо повторно войти в систему.");
    });
  }
  // Detach only logs the call.
  void Detach(CORBA::ULong ASession) override { TCallLog log("Detach", ASession); }

private:
  TServerContext& FServer;
};

class TDataSetProviderServant : public POA_Kelda::DataSetProvider {
public:
  explicit TDataSetProviderServant(TServerContext& AServer) : FServer(AServer) {}
  Kelda::Metadata* GetMetadata(CORBA::ULong ASession, const char* AProvider) override {
    TCallLog log("GetMetadata", ASession);
    log.Note = AProvider;
    return Serve(log, [&] {
      // An unknown provider is answered with UnknownProviderAnswer through Fail, which Serve
      // passes through untouched, so the Note keeps the provider name.
      std::optional<TProviderMetadata> metadata = MetadataCall(AProvider, FServer);
      if (!metadata) Fail(UnknownProviderAnswer(AProvider));
      auto* answer = new Kelda::Metadata;
      answer->fields = FieldDefsOf(metadata->Fields);
      answer->header = FieldDefsOf(metadata->Header);
      answer->params = FieldDefsOf(metadata->Params);
      return answer;
    });
  }

private:
  TServerContext& FServer;
};

class TTransactEngineServant : public POA_Kelda::TransactEngine {
public:
  explicit TTransactEngineServant(TServerContext& AServer) : FServer(AServer) {}

  Kelda::Bytes* ProcessJob(CORBA::ULong ASession, const Kelda::Bytes& ATask) override {
    TCallLog log("ProcessJob", ASession);
    log.In = ATask.length();
    return Serve(log, [&] {
      // The task bytes are viewed in place. The log's In is this wire size, while TRequestInfo
      // also records the decompressed size and whether the wire form began with the gzipv2 marker.
      std::string_view wire(reinterpret_cast<const char*>(ATask.get_buffer()), ATask.length());
      std::string task = DecompressPayload(wire);
      TRequestInfo request{"ProcessJob", true, wire.substr(0, GZIPV2_MARKER.size()) == GZIPV2_MARKER, wire.size(),
                           task.size()};
      TCallAnswer answer = ProcessTaskCall(task, ResolveSession(ASession, FServer), FServer, request);
      return Reply(log, std::move(answer));
    });
  }
  CORBA::Long StartJob(CORBA::ULong ASession, const char* ATask) override {
    TCallLog log("StartJob", ASession);
    return Serve(log, [&] {
      std::string task = ATask;
      log.In = task.size();
      // The task arrives as a plain string, so the request info gives the same size twice and
      // leaves both flags false.
      int32_t id = FServer.Jobs.Start(task, ResolveSession(ASession, FServer),
                                      {"StartJob", false, false, task.size(), task.size()});
      log.Note = "job " + std::to_string(id);
      return id;
    });
  }
  Kelda::JobStatus* GetJobStatus(CORBA::ULong ASession, CORBA::Long AJob) override {
    TCallLog log("GetJobStatus", ASession);
    log.Note = "job " + std::to_string(AJob);
    return Serve(log, [&] {
      auto status = FServer.Jobs.Status(AJob, ResolveSession(ASession, FServer));
      // A job that Jobs.Status does not return for this session is answered with a fixed failure
      // text.
      if (!status) Fail("Job not found");
      auto* answer = new Kelda::JobStatus;
      answer->globalWorkAmount = status->GlobalWorkAmount;
      answer->globalCompletionStatus = status->GlobalCompleted;
      answer->globalTaskName = status->GlobalTaskName.c_str();
      answer->localWorkAmount = status->LocalWorkAmount;
      answer->localCompletionStatus = status->LocalCompleted;
      answer->localTaskName = status->LocalTaskName.c_str();
      return answer;
    });
  }
  Kelda::Bytes* FetchJob(CORBA::ULong ASession, CORBA::Long AJob) override {
    TCallLog log("FetchJob", ASession);
    return Serve(log, [&] { return Reply(log, FetchJobCall(AJob, ResolveSession(ASession, FServer), FServer)); });
  }
  CORBA::Boolean CancelJob(CORBA::ULong ASession, CORBA::Long AJob) override {
    TCallLog log("CancelJob", ASession);
    log.Note = "job " + std::to_string(AJob);
    return Serve(log, [&] { return FServer.Jobs.Cancel(AJob, ResolveSession(ASession, FServer)); });
  }

private:
  // Large answers go in the "gzipv2" form when the task asked for it.
  static Kelda::Bytes* Reply(TCallLog& ALog, TCallAnswer AAnswer) {
    // Only an answer that asked for zipping and is longer than GZIPV2_THRESHOLD is compressed; Out
    // is taken afterwards, so the log shows the bytes actually sent.
    ALog.Zip = AAnswer.Zip && AAnswer.Text.size() > GZIPV2_THRESHOLD;
    if (ALog.Zip) CompressAnswer(AAnswer.Text);
    ALog.Out = AAnswer.Text.size();
    ALog.Note = AAnswer.Note;
    return BytesOf(AAnswer.Text);
  }

  TServerContext& FServer;
};

// The port of the object's IIOP profile: the IOR is read as CDR (an
// encapsulation per profile) far enough to reach it.
class TCdrReader {
public:
  // The first octet of a CDR encapsulation is its byte-order flag, and nonzero means
  // little-endian. FBase marks where the encapsulation starts, so alignment is counted from there.
  TCdrReader(const std::string& ABytes, size_t AStart) : FBytes(ABytes), FBase(AStart), FPos(AStart) {
    FLittle = Octet() != 0;
  }
  uint8_t Octet() {
    Need(1);
    return static_cast<uint8_t>(FBytes[FPos++]);
  }
  uint16_t UShort() { return static_cast<uint16_t>(Number(2)); }
  uint32_t ULong() { return static_cast<uint32_t>(Number(4)); }
  std::string Octets(uint32_t ALength) {
    Need(ALength);
    std::string data = FBytes.substr(FPos, ALength);
    FPos += ALength;
    return data;
  }
  void Skip(uint32_t ALength) {
    Need(ALength);
    FPos += ALength;
  }

private:
  uint64_t Number(size_t ASize) {
    // Rounds the position up to a multiple of ASize, counted from FBase: with FBase 0 and FPos 5,
    // a 4-byte number is read from offset 8.
    FPos = FBase + ((FPos - FBase + ASize - 1) / ASize) * ASize;  // alignment within the encapsulation
    Need(ASize);
    uint64_t value = 0;
    for (size_t i = 0; i < ASize; ++i) {
      uint64_t byte = static_cast<uint8_t>(FBytes[FPos + i]);
      // Assembles the value in the byte order set by the flag; each byte is read as unsigned, so
      // none sign-extends.
      value |= FLittle ? byte << (8 * i) : byte << (8 * (ASize - 1 - i));
    }
    FPos += ASize;
    return value;
  }
  void Need(size_t ACount) const {
    // Every read checks bounds first, so a truncated reference raises runtime_error instead of
    // reading past the string.
    if (FPos + ACount > FBytes.size()) throw std::runtime_error("malformed object reference");
  }
  const std::string& FBytes;
  size_t FBase, FPos;
  bool FLittle = false;
};

struct TIorPorts {
  int Iiop = 0;
  int Ssl = 0;
};

constexpr uint32_t TAG_INTERNET_IOP = 0;
constexpr uint32_t TAG_SSL_SEC_TRANS = 20;

// The plain port of the object's IIOP profile and the TLS port of its SSL component.
TIorPorts IorPorts(const std::string& AIor) {
  // A stringified reference is "IOR:" followed by hex pairs; each pair becomes one byte, and a
  // trailing odd digit is ignored.
  if (AIor.rfind("IOR:", 0) != 0) throw std::runtime_error("not an object reference: " + AIor);
  std::string bytes;
  for (size_t i = 4; i + 1 < AIor.size(); i += 2) bytes += static_cast<char>(std::stoi(AIor.substr(i, 2), nullptr, 16));
  TCdrReader ior(bytes, 0);
  // A CDR string is a length followed by that many bytes, so skipping by the length read here
  // passes over the repository type id.
  ior.Skip(ior.ULong());  // type id
  // Each tagged profile is a tag and an octet sequence. Only the first TAG_INTERNET_IOP profile is
  // parsed, as its own encapsulation with its own byte-order flag.
  for (uint32_t profiles = ior.ULong(); profiles > 0; --profiles) {
    uint32_t tag = ior.ULong();
    std::string data = ior.Octets(ior.ULong());
    if (tag != TAG_INTERNET_IOP) continue;
    TCdrReader profile(data, 0);
    profile.Octet();  // version
    const uint8_t minor = profile.Octet();
    profile.Skip(profile.ULong());  // host
    TIorPorts ports;
    ports.Iiop = profile.UShort();
    // Components follow the object key only from IIOP 1.1 on; without them Ssl stays 0.
    if (minor == 0) return ports;  // IIOP 1.0 carries no components
    profile.Skip(profile.ULong());  // object key
    for (uint32_t components = profile.ULong(); components > 0; --components) {
      uint32_t componentTag = profile.ULong();
      std::string component = profile.Octets(profile.ULong());
      // The TAG_SSL_SEC_TRANS component holds two association-option shorts and then the TLS port;
      // if several are present, the last one wins.
      if (componentTag != TAG_SSL_SEC_TRANS) continue;
      TCdrReader ssl(component, 0);
      ssl.UShort();  // association options supported
      ssl.UShort();  // and required
      ports.Ssl = ssl.UShort();
    }
    return ports;
  }
  throw std::runtime_error("the object reference has no IIOP profile");
}

}  // namespace

// Keeps the ORB, the POA and the servants together behind the header's pointer. The servants are
// members, so they are destroyed only after the destructor body's shutdown has waited for the
// calls in progress.
struct TCorbaServer::TState {
  CORBA::ORB_var Orb;
  PortableServer::POA_var Poa;
  TSessionProviderServant SessionProvider;
  TDataSetProviderServant DataSetProvider;
  TTransactEngineServant TransactEngine;
  explicit TState(TServerContext& AServer) : SessionProvider(AServer), DataSetProvider(AServer), TransactEngine(AServer) {}
};

namespace {

std::string EndPoint(const char* ATransport, int APort) {
  return std::string("giop:") + ATransport + ":127.0.0.1:" + (APort > 0 ? std::to_string(APort) : std::string());
}

std::string EndPointsText(const TCorbaEndpoints& AEndpoints) {
  std::string text;
  if (AEndpoints.Port >= 0) text += "127.0.0.1:" + std::to_string(AEndpoints.Port);
  if (AEndpoints.SslPort >= 0)
    text += (text.empty() ? "" : " and ") + std::string("TLS 127.0.0.1:") + std::to_string(AEndpoints.SslPort);
  return text;
}

}  // namespace

TCorbaServer::TCorbaServer(TServerContext& AServer, const TCorbaEndpoints& AEndpoints)
    : FState(std::make_unique<TState>(AServer)) {
  std::vector<std::string> endPoints;
  if (AEndpoints.Port >= 0) endPoints.push_back(EndPoint("tcp", AEndpoints.Port));
  if (AEndpoints.SslPort >= 0) {
    // The SSL context must be installed before ORB_init builds the ssl endpoint; a bad certificate
    // or key fails here with a runtime_error that names the files.
    InstallServerSslContext(AEndpoints.TlsCert, AEndpoints.TlsKey);
    endPoints.push_back(EndPoint("ssl", AEndpoints.SslPort));
  }
  std::vector<std::array<const char*, 2>> options;
  // The option pairs point into the strings of endPoints, which is not changed again, so the
  // pointers stay valid through ORB_init; the trailing null pair ends the list.
  for (const std::string& endPoint : endPoints) options.push_back({"endPoint", endPoint.c_str()});
  options.push_back({"giopMaxMsgSize", SMaxMessageBytes});
  options.push_back({"nativeCharCodeSet", "UTF-8"});
  options.push_back({"defaultCharCodeSet", "UTF-8"});
  options.push_back({nullptr, nullptr});
  try {
    int argc = 0;
    // With argc 0 and no argv, the ORB is configured from these options alone.
    FState->Orb = CORBA::ORB_init(argc, nullptr, "omniORB4", reinterpret_cast<const char*(*)[2]>(options.data()));
    // omniINSPOA activates objects under the ids given, so each servant is reachable by its plain
    // name in a corbaloc address.
    CORBA::Object_var poaObject = FState->Orb->resolve_initial_references("omniINSPOA");
    FState->Poa = PortableServer::POA::_narrow(poaObject);
    std::pair<const char*, PortableServer::ServantBase*> servants[] = {{"SessionProvider", &FState->SessionProvider},
                                                                       {"DataSetProvider", &FState->DataSetProvider},
                                                                       {"TransactEngine", &FState->TransactEngine}};
    for (auto& [name, servant] : servants) {
      PortableServer::ObjectId_var id = PortableServer::string_to_ObjectId(name);
      FState->Poa->activate_object_with_id(id, servant);
    }
    // The reference carries the ports actually bound, which is how a requested port of 0 becomes
    // known. All the servants share this POA, so one reference is read for all of them.
    PortableServer::ObjectId_var id = PortableServer::string_to_ObjectId("TransactEngine");
    CORBA::Object_var reference = FState->Poa->id_to_reference(id);
    CORBA::String_var ior = FState->Orb->object_to_string(reference);
    const TIorPorts ports = IorPorts(ior.in());
    // A port that was not requested stays at 0.
    if (AEndpoints.Port >= 0) FPort = ports.Iiop;
    if (AEndpoints.SslPort >= 0) FSslPort = ports.Ssl;
    PortableServer::POAManager_var manager = FState->Poa->the_POAManager();
    // Activated last, so no call is dispatched before every servant is active.
    manager->activate();
  } catch (const CORBA::Exception& E) {
    // Only CORBA exceptions are translated here; a runtime_error from IorPorts passes through as
    // is.
    throw std::runtime_error("cannot serve CORBA on " + EndPointsText(AEndpoints) + ": " + E._name());
  }
}

TCorbaServer::~TCorbaServer() {
  try {
    // shutdown(true) waits for the calls in progress before destroy releases the ORB. Any CORBA
    // exception is dropped, since a destructor must not throw.
    FState->Orb->shutdown(true);
    FState->Orb->destroy();
  } catch (const CORBA::Exception&) {
    // Stopping: nothing left to tell.
  }
}
