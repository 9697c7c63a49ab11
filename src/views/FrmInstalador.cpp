#include "FrmInstalador.h"

#include <condition_variable>
#include <mutex>

#include <QCloseEvent>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QStackedLayout>
#include <QTextCursor>
#include <QVBoxLayout>

#include "base/Interrupcao.h"
#include "base/Log.h"
#include "core/InstaladorConfig.h"
#include "views/Dialogos.h"
#include "views/ThreadUi.h"

namespace {

auto& logger() {
    static auto l = nortavo::log::get("nortavo.instalador.views.FrmInstalador");
    return l;
}

QFont fonte(int pontos, bool negrito = false) {
    QFont f(QStringLiteral("Segoe UI"), pontos);
    f.setBold(negrito);
    return f;
}

// A plain panel whose background (and optional top rule) comes from its own
// style sheet, scoped by object name so its children keep theirs.
QFrame* painel(const QString& nome, const QColor& fundo, const QString& extra = {}) {
    auto* p = new QFrame;
    p->setObjectName(nome);
    p->setStyleSheet(QStringLiteral("QFrame#%1 { background: %2; %3 }").arg(nome, fundo.name(), extra));
    return p;
}

std::string mensagemDe(std::exception_ptr e) {
    try {
        std::rethrow_exception(e);
    } catch (const std::exception& ex) {
        return ex.what();
    } catch (...) {
        return "falha desconhecida";
    }
}

}  // namespace

FrmInstalador::FrmInstalador(Dialogos& d, nortavo::BuildSettings s, QWidget* parent)
    : QWidget(parent),
      dialogos(d),
      settings(std::move(s)),
      pastaInstalacao(InstaladorConfig::basePath()),
      dbHost(QStringLiteral("127.0.0.1")),
      dbPort(QStringLiteral("3306")),
      dbUsuario(QStringLiteral("root")),
      dbSenha(settings.defaultMysqlPassword),
      dbDatabase(QStringLiteral("sistema")) {
    // mysqlDetector and mysqlImporter, each with its own DefaultProcessRunner and
    // MySqlLocator, are created here, before the worker.
    setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
    initComponents();
    configurarJanela();
    configurarArrastar();
    irParaEtapa(0);
    logger()->info("FrmInstalador inicializado \u2014 redesign wizard trilha lateral");
}

FrmInstalador::~FrmInstalador() = default;

// --- composition ------------------------------------------------------------

void FrmInstalador::initComponents() {
    setObjectName(QStringLiteral("frmInstalador"));
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("QWidget#frmInstalador { background: %1; }").arg(COR_FUNDO.name()));
    auto* conteudo = new QVBoxLayout(this);
    conteudo->setContentsMargins(0, 0, 0, 0);
    conteudo->setSpacing(0);

    barraTitulo = criarBarraTitulo();
    conteudo->addWidget(barraTitulo);

    auto* meio = painel(QStringLiteral("pnlMeio"), COR_FUNDO);
    auto* linha = new QHBoxLayout(meio);
    linha->setContentsMargins(0, 0, 0, 0);
    linha->setSpacing(0);
    linha->addWidget(criarTrilhaLateral());
    linha->addWidget(criarAreaConteudo(), 1);
    conteudo->addWidget(meio, 1);

    conteudo->addWidget(criarRodape());
}

QWidget* FrmInstalador::criarRodape() {
    auto* rodape = painel(QStringLiteral("pnlRodape"), COR_RODAPE, QStringLiteral("border-top: 1px solid #282E3A;"));
    auto* linha = new QHBoxLayout(rodape);
    linha->setContentsMargins(20, 10, 20, 10);
    linha->setSpacing(0);

    lblEtapaIndicador = new QLabel(QStringLiteral("Etapa 1 de 5"));
    lblEtapaIndicador->setFont(fonte(12));
    lblEtapaIndicador->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(COR_MUTED.name()));
    linha->addWidget(lblEtapaIndicador, 1);

    auto* grupo = new QWidget;
    auto* botoes = new QHBoxLayout(grupo);
    botoes->setContentsMargins(0, 0, 0, 0);
    botoes->setSpacing(8);
    btnVoltar = criarBotaoOutline(QStringLiteral("Voltar"));
    btnAvancar = criarBotaoPrimario(QStringLiteral("Avancar"));
    botoes->addWidget(btnVoltar);
    botoes->addWidget(btnAvancar);
    linha->addWidget(grupo);

    connect(btnVoltar, &QPushButton::clicked, this, [this] {
        if (etapaAtual >= 1) irParaEtapa(etapaAtual - 1);
    });
    connect(btnAvancar, &QPushButton::clicked, this, [this] { avancarEtapa(); });
    return rodape;
}

QPushButton* FrmInstalador::criarBotaoPrimario(const QString& texto) {
    auto* b = new QPushButton(texto);
    b->setProperty("class", QStringLiteral("primary"));
    b->setMinimumWidth(100);
    b->setCursor(Qt::PointingHandCursor);
    return b;
}

QPushButton* FrmInstalador::criarBotaoOutline(const QString& texto) {
    auto* b = new QPushButton(texto);
    b->setProperty("class", QStringLiteral("outline-neutral"));
    b->setMinimumWidth(92);
    b->setCursor(Qt::PointingHandCursor);
    return b;
}

// --- window chrome (provisional: a plain bar; the real chrome replaces it) ---

QWidget* FrmInstalador::criarBarraTitulo() {
    auto* barra = painel(QStringLiteral("pnlBarraTitulo"), COR_CHROME, QStringLiteral("border-bottom: 1px solid #282E3A;"));
    auto* linha = new QHBoxLayout(barra);
    linha->setContentsMargins(16, 8, 16, 8);
    auto* titulo = new QLabel(QStringLiteral("Instalador Nortavo"));
    titulo->setFont(fonte(13, true));
    titulo->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(COR_TEXTO.name()));
    titulo->setAttribute(Qt::WA_TransparentForMouseEvents);
    linha->addWidget(titulo, 1);
    return barra;
}

void FrmInstalador::configurarJanela() {
    setWindowTitle(QStringLiteral("Nortavo - Instalador"));
    setFixedSize(760, 520);
    if (QScreen* tela = QGuiApplication::primaryScreen()) {
        QRect r = frameGeometry();
        r.moveCenter(tela->availableGeometry().center());
        move(r.topLeft());
    }
}

void FrmInstalador::configurarArrastar() { barraTitulo->installEventFilter(this); }

bool FrmInstalador::eventFilter(QObject* alvo, QEvent* e) {
    if (alvo == barraTitulo) {
        if (e->type() == QEvent::MouseButtonPress) {
            dragPoint = static_cast<QMouseEvent*>(e)->position().toPoint();
        } else if (e->type() == QEvent::MouseMove && (static_cast<QMouseEvent*>(e)->buttons() & Qt::LeftButton)) {
            const QPoint p = static_cast<QMouseEvent*>(e)->position().toPoint();
            move(x() + p.x() - dragPoint.x(), y() + p.y() - dragPoint.y());
        }
    }
    return QWidget::eventFilter(alvo, e);
}

// --- step trail (provisional: an empty column) --------------------------------

QWidget* FrmInstalador::criarTrilhaLateral() {
    auto* trilha = painel(QStringLiteral("pnlTrilha"), COR_LATERAL,
                          QStringLiteral("border-right: 1px solid %1;").arg(COR_BORDA_LATERAL.name()));
    trilha->setFixedWidth(190);
    return trilha;
}

void FrmInstalador::atualizarTrilha(int) {}

// --- cards (provisional: each shows its step's title) -------------------------

QWidget* FrmInstalador::criarAreaConteudo() {
    pnlCards = painel(QStringLiteral("pnlCards"), COR_CONTEUDO);
    cardLayout = new QStackedLayout(pnlCards);
    cardLayout->setContentsMargins(0, 0, 0, 0);
    for (int i = 0; i < 5; ++i) registrarCard(CARD_KEYS[i], criarCardProvisorio(i));
    return pnlCards;
}

QWidget* FrmInstalador::criarCardProvisorio(int etapa) {
    auto* card = painel(QStringLiteral("card") + CARD_KEYS[etapa], COR_CONTEUDO);
    auto* coluna = new QVBoxLayout(card);
    coluna->setContentsMargins(28, 28, 28, 28);
    auto* titulo = new QLabel(ETAPA_NOMES[etapa]);
    titulo->setFont(fonte(16, true));
    titulo->setStyleSheet(QStringLiteral("color: #F0F5FF; background: transparent;"));
    coluna->addWidget(titulo);
    coluna->addStretch(1);
    return card;
}

void FrmInstalador::registrarCard(const QString& chave, QWidget* card) {
    indiceCard.insert(chave, cardLayout->addWidget(card));
}

QString FrmInstalador::cardVisivel() const { return indiceCard.key(cardLayout->currentIndex()); }

// --- the steps' own work plugs in here ----------------------------------------

void FrmInstalador::validarEAvancarPasta() {}
void FrmInstalador::iniciarDownload() {}
void FrmInstalador::iniciarImport() {}
void FrmInstalador::prepararCardFim() {}

// --- step machine ------------------------------------------------------------

void FrmInstalador::irParaEtapa(int i) {
    etapaAtual = i;
    if (i == 4) prepararCardFim();
    cardLayout->setCurrentIndex(indiceCard.value(CARD_KEYS[i]));
    atualizarTrilha(i);
    lblEtapaIndicador->setText(QStringLiteral("Etapa %1 de 5").arg(i + 1));
    atualizarBotoesRodape();
    if (i == 1 && !downloadIniciado && !downloadConcluido) iniciarDownload();
    if (i == 3 && !importIniciado && !importConcluido) iniciarImport();
}

void FrmInstalador::avancarEtapa() {
    switch (etapaAtual) {
    case 0:
        validarEAvancarPasta();
        break;
    case 1:
        if (downloadConcluido) irParaEtapa(2);
        break;
    case 2:
        if (mysqlValidado) irParaEtapa(3);
        break;
    case 3:
        if (importConcluido) irParaEtapa(4);
        break;
    case 4:
        dialogos.encerrarProcesso();
        break;
    }
}

void FrmInstalador::atualizarBotoesRodape() {
    QMetaObject::invokeMethod(this, [this] { aplicarBotoesRodape(); }, Qt::QueuedConnection);
}

void FrmInstalador::aplicarBotoesRodape() {
    btnVoltar->setVisible(etapaAtual >= 1);
    btnAvancar->setText(etapaAtual == 2   ? QStringLiteral("Instalar")
                        : etapaAtual == 4 ? QStringLiteral("Concluir")
                                          : QStringLiteral("Avancar"));
    bool habilitado = true;
    if (etapaAtual == 1) habilitado = downloadConcluido;
    if (etapaAtual == 2) habilitado = mysqlValidado;
    if (etapaAtual == 3) habilitado = importConcluido;
    btnAvancar->setEnabled(habilitado);
}

// --- exits -------------------------------------------------------------------

void FrmInstalador::closeEvent(QCloseEvent* e) {
    // A close request never closes by itself; it asks, through sair().
    e->ignore();
    sair();
}

void FrmInstalador::sair() {
    if (!dialogos.confirmar(this, QStringLiteral("Fechar"), QStringLiteral("Deseja fechar o instalador?"))) return;
    executor.parar();
    logger()->info("Instalador encerrado pelo usuario.");
    dialogos.encerrarProcesso();
}

// --- services used by every step ----------------------------------------------

void FrmInstalador::appendLog(QPlainTextEdit* area, const QString& texto) {
    const QString linha = (texto.isNull() ? QStringLiteral("null") : texto) + QLatin1Char('\n');
    // The area is the context: a task for an area already gone is dropped.
    QMetaObject::invokeMethod(
        area,
        [area, linha] {
            QTextCursor cursor(area->document());
            cursor.movePosition(QTextCursor::End);
            cursor.insertText(linha);
            area->setTextCursor(cursor);
            area->ensureCursorVisible();
        },
        Qt::QueuedConnection);
}

namespace {

// Hand-over between the waiting thread and the task posted to the UI thread. A
// waiter that is asked to stop before the task began abandons it, and the task
// is then skipped: it may refer to the waiter's data.
struct Espera {
    enum class Fase { Pendente, Rodando, Feita, Abandonada };
    std::mutex m;
    std::condition_variable_any cv;
    Fase fase = Fase::Pendente;
    std::exception_ptr falha;
};

}  // namespace

void FrmInstalador::invokeAndWait(const std::function<void()>& tarefa) {
    if (nortavo::ui::naThreadUi()) {
        try {
            tarefa();
        } catch (...) {
            logger()->warn("[FrmInstalador] invokeAndWait falhou: {}", mensagemDe(std::current_exception()));
        }
        return;
    }
    auto espera = std::make_shared<Espera>();
    nortavo::ui::postar([espera, &tarefa] {
        {
            std::lock_guard lock(espera->m);
            if (espera->fase == Espera::Fase::Abandonada) return;
            espera->fase = Espera::Fase::Rodando;
        }
        std::exception_ptr falha;
        try {
            tarefa();
        } catch (...) {
            falha = std::current_exception();
        }
        std::lock_guard lock(espera->m);
        espera->falha = falha;
        espera->fase = Espera::Fase::Feita;
        espera->cv.notify_all();
    });

    std::unique_lock lock(espera->m);
    const bool feita = espera->cv.wait(lock, nortavo::interrupcao::token(),
                                       [&] { return espera->fase == Espera::Fase::Feita; });
    if (!feita) {
        if (espera->fase == Espera::Fase::Pendente) {
            espera->fase = Espera::Fase::Abandonada;
            lock.unlock();
            logger()->warn("[FrmInstalador] invokeAndWait falhou: {}", "espera interrompida");
            return;
        }
        // Already running on the UI thread: it must finish before the caller goes on.
        espera->cv.wait(lock, [&] { return espera->fase == Espera::Fase::Feita; });
    }
    if (espera->falha) {
        const std::string msg = mensagemDe(espera->falha);
        lock.unlock();
        logger()->warn("[FrmInstalador] invokeAndWait falhou: {}", msg);
    }
}
