// Building the window: the title bar, the step trail, the five cards and the
// footer, each wired to the step it serves.
#include "FrmInstalador.h"

#include <utility>

#include <QDir>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QStackedLayout>
#include <QVBoxLayout>

#include "core/StageProgress.h"
#include "Principal.h"
#include "views/cards/CardDownload.h"
#include "views/cards/CardFim.h"
#include "views/cards/CardImport.h"
#include "views/cards/CardMysql.h"
#include "views/cards/CardPasta.h"
#include "views/cards/ExibicaoProgresso.h"
#include "views/painted/BadgeEtapa.h"
#include "views/painted/BarraTitulo.h"
#include "views/painted/BotaoChrome.h"
#include "views/painted/PainelBorda.h"
#include "views/painted/TrilhaLateral.h"
#include "views/theme/FabricaWidgets.h"

namespace {

// A plain panel whose background (and optional top rule) comes from its own
// style sheet, scoped by object name so its children keep theirs.
QFrame* painel(const QString& nome, const QColor& fundo, const QString& extra = {}) {
    auto* p = new QFrame;
    p->setObjectName(nome);
    // All three values go in through a single arg call, so a percent sign inside extra is not
    // taken for a placeholder.
    p->setStyleSheet(QStringLiteral("QFrame#%1 { background: %2; %3 }").arg(nome, fundo.name(), extra));
    return p;
}

}  // namespace

// --- composition ------------------------------------------------------------

void FrmInstalador::initComponents() {
    setObjectName(QStringLiteral("frmInstalador"));
    // A QWidget subclass does not paint a style-sheet background by itself; without this attribute
    // the rule below would have no visible effect.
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
    // The trail has a fixed width and no stretch, so the card area beside it takes all the
    // remaining width.
    linha->addWidget(criarTrilhaLateral());
    linha->addWidget(criarAreaConteudo(), 1);
    conteudo->addWidget(meio, 1);

    conteudo->addWidget(criarRodape());

    // Fields named as the window's own, so a test of the window that start-up
    // opened (no subclass of it) finds them.
    const std::pair<QWidget*, const char*> nomes[] = {
        {txtPasta, "txtPasta"},
        {lblPastaStatus, "lblPastaStatus"},
        {logDownload, "logDownload"},
        {lblMysqlStatus, "lblMysqlStatus"},
        {btnBaixarMysql, "btnBaixarMysql"},
        {btnVerificarMysql, "btnVerificarMysql"},
        {logImport, "logImport"},
        {lblFimPasta, "lblFimPasta"},
        {lblFimBanco, "lblFimBanco"},
        {btnVoltar, "btnVoltar"},
        {btnAvancar, "btnAvancar"},
    };
    // The array above copies the pointers as they are at that point, so it has to stay below the
    // calls that build the cards and the footer; placed earlier, it would hold fields not yet set.
    for (const auto& [widget, nome] : nomes) widget->setObjectName(QString::fromLatin1(nome));
}

QWidget* FrmInstalador::criarRodape() {
    auto* rodape = new PainelBorda(COR_RODAPE, Paleta::COR_REGRA, Qt::TopEdge);
    auto* linha = new QHBoxLayout(rodape);
    linha->setContentsMargins(20, 10 + 1, 20, 10);  // 1 for the rule along the top
    linha->setSpacing(0);

    lblEtapaIndicador = FabricaWidgets::label(QStringLiteral("Etapa 1 de 5"), 12, false, COR_MUTED);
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

    // The handler reads etapaAtual at the time of the click. From step 2 it goes to step 1; at
    // step 0 it does nothing, so -1 is not passed on.
    connect(btnVoltar, &QPushButton::clicked, this, [this] {
        if (etapaAtual >= 1) irParaEtapa(etapaAtual - 1);
    });
    connect(btnAvancar, &QPushButton::clicked, this, [this] { avancarEtapa(); });
    return rodape;
}

QPushButton* FrmInstalador::criarBotaoPrimario(const QString& texto) {
    return FabricaWidgets::criarBotaoPrimario(texto);
}

QPushButton* FrmInstalador::criarBotaoOutline(const QString& texto) {
    return FabricaWidgets::criarBotaoOutline(texto);
}

// --- window chrome -----------------------------------------------------------

QWidget* FrmInstalador::criarBarraTitulo() {
    auto* barra = new BarraTitulo(Principal::getVersao());
    // The bar only offers the buttons; what they do to the window is decided here. With this as
    // the context object, the connections end when the window is destroyed.
    connect(barra->btnMinimizar, &QAbstractButton::clicked, this, [this] { showMinimized(); });
    connect(barra->btnFechar, &QAbstractButton::clicked, this, [this] { sair(); });
    return barra;
}

void FrmInstalador::configurarJanela() {
    // The order matters: the size is fixed before the centring and the rounded mask, which are
    // both worked out from it.
    setWindowTitle(QStringLiteral("Nortavo - Instalador"));
    const QIcon icone(QStringLiteral(":/icons/icon.png"));
    if (!icone.isNull()) setWindowIcon(icone);
    setMinimumSize(720, 480);
    setFixedSize(760, 520);  // the packed size; the window is not resizable
    if (QScreen* tela = QGuiApplication::primaryScreen()) {
        // Centres on the area that task bars leave free; moveCenter shifts the rectangle without
        // resizing it. With a free area of 1920 x 1040 at (0, 0) and a 760 x 520 frame, the centre
        // is (959, 519) and the window lands at (580, 260).
        QRect r = frameGeometry();
        r.moveCenter(tela->availableGeometry().center());
        move(r.topLeft());
    }
    // Rounded outline, corner radius 6; a platform without shaped windows
    // keeps the rectangle.
    QPainterPath contorno;
    contorno.addRoundedRect(QRectF(0, 0, width(), height()), 6, 6);
    // The region cuts off both drawing and mouse input outside the outline. It is computed once,
    // which holds only while the size is fixed; a resizable window would need a new mask at each
    // resize.
    setMask(QRegion(contorno.toFillPolygon().toPolygon()));
}

// Needs barraTitulo, so it runs after initComponents; from then on eventFilter sees the bar's
// events before the bar does.
void FrmInstalador::configurarArrastar() { barraTitulo->installEventFilter(this); }

bool FrmInstalador::eventFilter(QObject* alvo, QEvent* e) {
    // Mouse events are only observed here: the base implementation at the end returns false, so
    // the bar still handles them itself.
    if (alvo == barraTitulo) {
        if (e->type() == QEvent::MouseButtonPress) {
            dragPoint = static_cast<QMouseEvent*>(e)->position().toPoint();
        } else if (e->type() == QEvent::MouseMove && static_cast<QMouseEvent*>(e)->buttons() != Qt::NoButton) {
            const QPoint p = static_cast<QMouseEvent*>(e)->position().toPoint();
            // The bar travels with the window, so after a move the pointer is back over the grab
            // point and dragPoint need not change. Pressed at (100, 10) and moved to (130, 15),
            // the window shifts by 30 and 5, and the pointer is again at (100, 10) in the bar.
            move(x() + p.x() - dragPoint.x(), y() + p.y() - dragPoint.y());
        }
    }
    return QWidget::eventFilter(alvo, e);
}

// --- step trail ----------------------------------------------------------------

QWidget* FrmInstalador::criarTrilhaLateral() {
    trilha = new TrilhaLateral(QStringList(ETAPA_NOMES.begin(), ETAPA_NOMES.end()),
                               QStringList(ETAPA_SUBLABEL.begin(), ETAPA_SUBLABEL.end()));
    // Shortcuts to widgets that the trail's constructor has already created. They belong to the
    // trail, so the window must not delete them.
    for (int i = 0; i < 5; ++i) {
        pnlEtapaItem[i] = trilha->pnlEtapaItem[i];
        lblEtapaCircle[i] = trilha->lblEtapaCircle[i];
        lblEtapaNome[i] = trilha->lblEtapaNome[i];
        lblEtapaSub[i] = trilha->lblEtapaSub[i];
    }
    return trilha;
}

void FrmInstalador::atualizarTrilha(int i) { trilha->atualizarTrilha(i); }

// --- cards -----------------------------------------------------------------------

QWidget* FrmInstalador::criarAreaConteudo() {
    pnlCards = painel(QStringLiteral("pnlCards"), COR_CONTEUDO);
    cardLayout = new QStackedLayout(pnlCards);
    cardLayout->setContentsMargins(0, 0, 0, 0);
    // Registration order sets the stack index: CARD_KEYS[0] becomes 0 and CARD_KEYS[4] becomes 4.
    // The first card added is also the one the stack shows at the start.
    registrarCard(CARD_KEYS[0], criarCardPasta());
    registrarCard(CARD_KEYS[1], criarCardDownload());
    registrarCard(CARD_KEYS[2], criarCardMysql());
    registrarCard(CARD_KEYS[3], criarCardImport());
    registrarCard(CARD_KEYS[4], criarCardFim());
    return pnlCards;
}

QWidget* FrmInstalador::criarCardPasta() {
    // Goes through UTF-16 so that accented folder names survive whatever the narrow encoding is.
    // The folder is read once here, so pastaInstalacao must hold its starting value before the
    // cards are built.
    auto* card = new CardPasta(QDir::toNativeSeparators(QString::fromStdU16String(pastaInstalacao.u16string())));
    txtPasta = card->txtPasta;
    lblPastaStatus = card->lblPastaStatus;
    btnProcurar = card->btnProcurar;
    connect(btnProcurar, &QPushButton::clicked, this, [this] { escolherPasta(); });
    return card;
}

QWidget* FrmInstalador::criarCardDownload() {
    auto* card = new CardDownload;
    barDownload = card->barDownload;
    lblDownloadEta = card->lblDownloadEta;
    logDownload = card->logDownload;
    btnIniciarDownload = card->btnIniciarDownload;
    // Takes the bar and the label as they are at this point, so both assignments above have to
    // come first.
    progressDownload = std::make_shared<StageProgress>(std::make_shared<ExibicaoProgresso>(barDownload, lblDownloadEta),
                                                       ExibicaoProgresso::posterUi());
    connect(btnIniciarDownload, &QPushButton::clicked, this, [this] { iniciarDownload(); });
    return card;
}

QWidget* FrmInstalador::criarCardMysql() {
    auto* card = new CardMysql;
    // The window keeps its own pointers to the card's inputs, so its other methods can use them
    // without going through CardMysql.
    btnBaixarMysql = card->btnBaixarMysql;
    txtMysqlHost = card->txtMysqlHost;
    txtMysqlPort = card->txtMysqlPort;
    txtMysqlUsuario = card->txtMysqlUsuario;
    txtMysqlDatabase = card->txtMysqlDatabase;
    chkSenhaCustom = card->chkSenhaCustom;
    pnlSenhaCustom = card->pnlSenhaCustom;
    txtMysqlSenha = card->txtMysqlSenha;
    lblMysqlStatus = card->lblMysqlStatus;
    btnVerificarMysql = card->btnVerificarMysql;
    connect(btnBaixarMysql, &QPushButton::clicked, this, [this] { baixarEAbrirMysqlMsi(); });
    connect(btnVerificarMysql, &QPushButton::clicked, this, [this] { verificarConexaoMysql(); });
    return card;
}

QWidget* FrmInstalador::criarCardImport() {
    auto* card = new CardImport;
    barImport = card->barImport;
    lblImportEta = card->lblImportEta;
    logImport = card->logImport;
    btnIniciarImport = card->btnIniciarImport;
    // A separate StageProgress, given this card's bar and label, so the import does not draw into
    // the download card.
    progressImport = std::make_shared<StageProgress>(std::make_shared<ExibicaoProgresso>(barImport, lblImportEta),
                                                     ExibicaoProgresso::posterUi());
    connect(btnIniciarImport, &QPushButton::clicked, this, [this] { iniciarImport(); });
    return card;
}

QWidget* FrmInstalador::criarCardFim() {
    auto* card = new CardFim;
    lblFimPasta = card->lblResumoPasta;
    lblFimBanco = card->lblResumoBanco;
    btnAbrirErp = card->btnAbrirErp;
    connect(btnAbrirErp, &QPushButton::clicked, this, [this] { concluirEAbrirErp(); });
    return card;
}

void FrmInstalador::registrarCard(const QString& chave, QWidget* card) {
    // addWidget returns the page's index in the stack, which ties the key to its card. Keys have
    // to be unique: a repeated one would overwrite the index, and its first card could no longer
    // be found by key.
    indiceCard.insert(chave, cardLayout->addWidget(card));
}

// Looks the key up backwards from the current index. With no page in the stack the index is -1, no
// key matches, and the result is an empty string.
QString FrmInstalador::cardVisivel() const { return indiceCard.key(cardLayout->currentIndex()); }
