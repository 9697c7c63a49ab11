#pragma once

#include <cstdint>
#include <exception>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>

#include <QString>

#include "core/DownloadService.h"
#include "core/ZipUtil.h"
#include "jdk/JdkInstaller.h"

class StageProgress;
namespace nortavo {
struct BuildSettings;
}

// The download step's work on the worker: sizes, downloads and unpacks the
// ERP's artifacts, then installs the Java 21 runtime, reporting to the download
// card through its StageProgress and its log. Made by each start with the
// folder of that moment; every failure ends in the failure follow-up.
class JobDownload {
public:
    // Appends one line to the card's log; posts, so any thread may call it.
    using Log = std::function<void(const QString&)>;
    // Post the follow-ups to the UI thread.
    using AoConcluir = std::function<void()>;
    using AoFalhar = std::function<void(const QString& mensagem)>;

    // Adds every chunk to the bar; puts a label into the log only when it
    // differs from the last label it put there, so a file reported in many
    // chunks gives one line.
    class ListenerDownload : public DownloadService::ProgressListener {
    public:
        ListenerDownload(StageProgress& progress, Log log);
        void onProgress(int64_t bytes, const QString& label) override;

    private:
        StageProgress& progress_;
        Log log_;
        std::optional<QString> ultimo_;
    };

    // Unpacking only refreshes the label; the bar keeps the download's count.
    class ProgressoExtracao : public ZipUtil::Progress {
    public:
        explicit ProgressoExtracao(StageProgress& progress);
        void add(int64_t bytes, const QString& text) override;

    private:
        StageProgress& progress_;
    };

    JobDownload(std::shared_ptr<DownloadService> servico, std::filesystem::path pasta, JdkInstaller jdk,
                std::shared_ptr<StageProgress> progress, Log log, AoConcluir aoConcluir, AoFalhar aoFalhar);

    // Runs the whole job; never throws.
    void operator()() const;

    // The runtime installer's surroundings for these settings: the metadata


private:
    void executar() const;
    void falhar(std::exception_ptr falha) const;

    std::shared_ptr<DownloadService> servico_;
    std::filesystem::path pasta_;
    JdkInstaller jdk_;
    std::shared_ptr<StageProgress> progress_;
    Log log_;
    AoConcluir aoConcluir_;
    AoFalhar aoFalhar_;
};
