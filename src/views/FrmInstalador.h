#pragma once

#include <array>
#include <filesystem>
#include <functional>
#include <memory>

#include <QColor>
#include <QHash>
#include <QPoint>
#include <QString>
#include <QWidget>

#include "base/BuildSettings.h"
#include "views/ExecutorSerial.h"
#include "views/FocoDeJob.h"
#include "views/painted/RotuloCaminho.h"
#include "views/theme/Paleta.h"

class Dialogos;
class MySqlDetector;
class MySqlImporter;
class QCheckBox;
class QFrame;
class QLineEdit;
class QProgressBar;
class StageProgress;
class TrilhaLateral;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QStackedLayout;

// The installer's one main window: an undecorated top-level that leads the user
// through the five steps 0 to 4, running every long job on its single worker.
// Step state and flags are read and written on the UI thread only.
class FrmInstalador : public QWidget {
    Q_OBJECT

public:
    FrmInstalador(Dialogos& dialogos, nortavo::BuildSettings settings, QWidget* parent = nullptr);
    ~FrmInstalador() override;

    // Palette.
    static inline const QColor& COR_TEAL = Paleta::COR_TEAL;
    static inline const QColor& COR_FUNDO = Paleta::COR_FUNDO;
    static inline const QColor& COR_CHROME = Paleta::COR_CHROME;
    static inline const QColor& COR_LATERAL = Paleta::COR_LATERAL;
    static inline const QColor& COR_BORDA_LATERAL = Paleta::COR_BORDA_LATERAL;
    static inline const QColor& COR_CONTEUDO = Paleta::COR_CONTEUDO;
    static inline const QColor& COR_RODAPE = Paleta::COR_RODAPE;
    static inline const QColor& COR_TEXTO = Paleta::COR_TEXTO;
    static inline const QColor& COR_MUTED = Paleta::COR_MUTED;
    static inline const QColor& COR_CAMPO_BG = Paleta::COR_CAMPO_BG;
    static inline const QColor& COR_CAMPO_BORDA = Paleta::COR_CAMPO_BORDA;
    static inline const QColor& COR_ERRO = Paleta::COR_ERRO;
    static inline const QColor& COR_SUCESSO_TEXTO = Paleta::COR_SUCESSO_TEXTO;

    // Step tables, indexed by step number.
    static inline const std::array<QString, 5> ETAPA_NOMES{
        QStringLiteral("Pasta"), QStringLiteral("Download"), QStringLiteral("Banco MySQL"),
        QStringLiteral("Importar"), QStringLiteral("Concluir")};
    static inline const std::array<QString, 5> ETAPA_SUBLABEL{
        QStringLiteral("Local da instalacao"), QStringLiteral("Arquivos e banco"), QStringLiteral("Conexao"),
        QStringLiteral("Banco base"), QStringLiteral("Pronto")};
    static inline const std::array<QString, 5> CARD_KEYS{
        QStringLiteral("PASTA"), QStringLiteral("DOWNLOAD"), QStringLiteral("MYSQL"), QStringLiteral("IMPORT"),
        QStringLiteral("FIM")};

    // Step machine.
    void irParaEtapa(int i);
    void avancarEtapa();
    // Posts the footer refresh; any thread, returns at once.
    void atualizarBotoesRodape();
    // The confirmed exit.
    void sair();

    // Posts "text\n" to the end of the area and moves its caret there, so the
    // area shows its last line. Any thread; appends from one thread keep their
    // order. A null text appends "null".
    static void appendLog(QPlainTextEdit* area, const QString& texto);
    // Runs the task on the UI thread and returns when it has run: at once on the
    // UI thread, otherwise posted and waited for. A failure of the task, or a
    // stop request while it is still waiting, is logged at warn level only.
    // Never give it a task that waits for the worker.
    static void invokeAndWait(const std::function<void()>& tarefa);

    static QPushButton* criarBotaoPrimario(const QString& texto);
    static QPushButton* criarBotaoOutline(const QString& texto);

    // Key of the card on show.
    QString cardVisivel() const;

protected:
    void closeEvent(QCloseEvent* e) override;

    // Where each step plugs in; virtual so tests of the step machine observe
    // the calls without running the jobs.
    virtual void validarEAvancarPasta();
    virtual void iniciarDownload();
    virtual void iniciarImport();
    virtual void prepararCardFim();
    virtual void escolherPasta();
    virtual void baixarEAbrirMysqlMsi();
    virtual void verificarConexaoMysql();
    virtual void concluirEAbrirErp();

    // Folder step and final step.
    void setStatusPasta(const QString& texto, const QColor& cor);
    // Deletes a folder tree without following links, every entry before the
    // folder that holds it. An entry that can't be deleted is skipped, so the
    // folders above it stay. Throws IoError only when the tree can't be listed.
    static void deletarDiretorioRecursivo(const std::filesystem::path& pasta);

    Dialogos& dialogos;
    const nortavo::BuildSettings settings;

    int etapaAtual = 0;
    bool downloadConcluido = false;
    bool downloadIniciado = false;
    bool mysqlValidado = false;
    bool importConcluido = false;
    bool importIniciado = false;

    std::filesystem::path pastaInstalacao;
    QString dbHost;
    QString dbPort;
    QString dbUsuario;
    QString dbSenha;
    QString dbDatabase;

    ExecutorSerial executor{"instalador-worker"};

    // MySQL and import steps: the two services, each with a runner and a
    // locator of its own, and the MySQL card's status line.
    std::shared_ptr<MySqlDetector> mysqlDetector;
    std::shared_ptr<MySqlImporter> mysqlImporter;
    void setStatusMysql(const QString& texto, const QColor& cor);

    // The focus of a job's button while the job runs.
    FocoDeJob focoDeJob;

    QLabel* lblEtapaIndicador = nullptr;
    QPushButton* btnVoltar = nullptr;
    QPushButton* btnAvancar = nullptr;

    // The cards' widgets, owned by their cards.
    QFrame* pnlCards = nullptr;
    QStackedLayout* cardLayout = nullptr;
    QLineEdit* txtPasta = nullptr;
    QLabel* lblPastaStatus = nullptr;
    QPushButton* btnProcurar = nullptr;
    QProgressBar* barDownload = nullptr;
    QLabel* lblDownloadEta = nullptr;
    QPlainTextEdit* logDownload = nullptr;
    QPushButton* btnIniciarDownload = nullptr;
    std::shared_ptr<StageProgress> progressDownload;
    QLineEdit* txtMysqlHost = nullptr;
    QLineEdit* txtMysqlPort = nullptr;
    QLineEdit* txtMysqlUsuario = nullptr;
    QLineEdit* txtMysqlDatabase = nullptr;
    QLineEdit* txtMysqlSenha = nullptr;
    QCheckBox* chkSenhaCustom = nullptr;
    QWidget* pnlSenhaCustom = nullptr;
    QLabel* lblMysqlStatus = nullptr;
    QPushButton* btnBaixarMysql = nullptr;
    QPushButton* btnVerificarMysql = nullptr;
    QProgressBar* barImport = nullptr;
    QLabel* lblImportEta = nullptr;
    QPlainTextEdit* logImport = nullptr;
    QPushButton* btnIniciarImport = nullptr;
    std::shared_ptr<StageProgress> progressImport;
    RotuloCaminho* lblFimPasta = nullptr;  // the summary's folder value
    QLabel* lblFimBanco = nullptr;   // the summary's database value
    QPushButton* btnAbrirErp = nullptr;

    // The step trail's rows, badges, titles and subtitles.
    std::array<QWidget*, 5> pnlEtapaItem{};
    std::array<QLabel*, 5> lblEtapaCircle{};
    std::array<QLabel*, 5> lblEtapaNome{};
    std::array<QLabel*, 5> lblEtapaSub{};

    // The title bar, the content pane's first child.
    QWidget* barraTitulo = nullptr;
    QPoint dragPoint{0, 0};

private:
    void initComponents();
    QWidget* criarRodape();
    void aplicarBotoesRodape();

    // Window chrome.
    QWidget* criarBarraTitulo();
    void configurarJanela();
    void configurarArrastar();
    bool eventFilter(QObject* alvo, QEvent* e) override;
    // Step trail.
    QWidget* criarTrilhaLateral();
    void atualizarTrilha(int i);
    // Cards.
    QWidget* criarAreaConteudo();
    QWidget* criarCardPasta();
    QWidget* criarCardDownload();
    QWidget* criarCardMysql();
    QWidget* criarCardImport();
    QWidget* criarCardFim();
    void registrarCard(const QString& chave, QWidget* card);

    TrilhaLateral* trilha = nullptr;

    QHash<QString, int> indiceCard;
};
