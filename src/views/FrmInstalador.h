#pragma once

#include <array>
#include <filesystem>
#include <functional>

#include <QColor>
#include <QHash>
#include <QPoint>
#include <QString>
#include <QWidget>

#include "base/BuildSettings.h"
#include "views/ExecutorSerial.h"

class Dialogos;
class QFrame;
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
    static inline const QColor COR_TEAL{0x1D, 0x9E, 0x75};
    static inline const QColor COR_FUNDO{0x22, 0x26, 0x2F};
    static inline const QColor COR_CHROME{0x12, 0x16, 0x1E};
    static inline const QColor COR_LATERAL{0x1C, 0x20, 0x28};
    static inline const QColor COR_BORDA_LATERAL{0x2D, 0x34, 0x41};
    static inline const QColor COR_CONTEUDO{0x16, 0x1A, 0x23};
    static inline const QColor COR_RODAPE{0x0F, 0x13, 0x1C};
    static inline const QColor COR_TEXTO{0xFF, 0xFF, 0xFF};
    static inline const QColor COR_MUTED{0xA0, 0xAA, 0xB9};
    static inline const QColor COR_CAMPO_BG{0x1E, 0x22, 0x2E};
    static inline const QColor COR_CAMPO_BORDA{0x37, 0x3E, 0x50};
    static inline const QColor COR_ERRO{0xF8, 0x71, 0x71};
    static inline const QColor COR_SUCESSO_TEXTO{0x4A, 0xDE, 0x80};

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

    QLabel* lblEtapaIndicador = nullptr;
    QPushButton* btnVoltar = nullptr;
    QPushButton* btnAvancar = nullptr;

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
    QWidget* criarCardProvisorio(int etapa);
    void registrarCard(const QString& chave, QWidget* card);

    QPoint dragPoint{0, 0};
    QWidget* barraTitulo = nullptr;
    std::array<QWidget*, 5> pnlEtapaItem{};
    std::array<QLabel*, 5> lblEtapaCircle{};
    std::array<QLabel*, 5> lblEtapaNome{};
    std::array<QLabel*, 5> lblEtapaSub{};

    QFrame* pnlCards = nullptr;
    QStackedLayout* cardLayout = nullptr;
    QHash<QString, int> indiceCard;
};
