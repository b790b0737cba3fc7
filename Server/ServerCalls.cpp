/*
 * Serves the calls both listeners share. A task is inspected first: one that asks for the
 * background is handed to the job store, and any other is run in the request thread. A job's
 * result is fetched by id, and a provider's field descriptions are read from the database.
 */
#include "ServerCalls.h"

#include "TaskRunner.h"

TCallAnswer ProcessTaskCall(const std::string& ATask, const TSessionInfo& ASession, TServerContext& AServer,
                            const TRequestInfo& ARequest) {
  TTaskOutcome inspected = InspectTask(ATask);
  // A task whose inspection reports an error is not queued but run directly. A TTaskError thrown
  // by Jobs.Start (a closed session or too many jobs) leaves this function.
  if (!inspected.IsError && inspected.Background) {
    int32_t id = AServer.Jobs.Start(ATask, ASession, ARequest);
    return {"job started:" + std::to_string(id), false, inspected.Name + " job " + std::to_string(id)};
  }
  // A task run directly gets a local control object that lives only for this call.
  TJobControl noJob;
  TTaskOutcome outcome = RunTask(ATask, ASession, AServer.Data, noJob, ARequest);
  // The note gets " error" only on failure, e.g. "Name error" against "Name".
  return {std::move(outcome.Text), outcome.ZipResult, outcome.Name + (outcome.IsError ? " error" : "")};
}

TCallAnswer FetchJobCall(int32_t AId, const TSessionInfo& ACaller, TServerContext& AServer) {
  // Fetch forgets a finished job, so a second fetch of the same id gets the "not found" answer.
  auto result = AServer.Jobs.Fetch(AId, ACaller);
  std::string note = "job " + std::to_string(AId);
  if (!result) return {ErrorAnswer(-1, "Задание " + std::to_string(AId) + " не найдено"), false, note};
  if (!result->Finished) return {ErrorAnswer(-1, "Задание " + std::to_string(AId) + " ещё выполняется"), false, note};
  return {std::move(result->Text), result->Zip, note};
}

std::optional<TProviderMetadata> MetadataCall(const std::string& AProvider, TServerContext& AServer) {
  if (!AServer.Data.ProviderExists(AProvider)) return std::nullopt;
  return TProviderMetadata{AServer.Data.ProviderFields(AProvider, "fields"),
                           AServer.Data.ProviderFields(AProvider, "header"),
                           AServer.Data.ProviderFields(AProvider, "params")};
}

std::string UnknownProviderAnswer(const std::string& AProvider) {
  return ErrorAnswer(-1, "Неизвестный поставщик данных: " + AProvider);
}
