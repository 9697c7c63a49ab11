#include "FrmInstalador.h"

#include <algorithm>
#include <condition_variable>
#include <mutex>

#include <QCheckBox>
#include <QCloseEvent>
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
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QStackedLayout>
#include <QTextCursor>
#include <QVBoxLayout>

#include "base/Falha.h"
#include "base/Interrupcao.h"
#include "base/Log.h"
#include "base/Plataforma.h"
#include "config/NortavoPropertiesWriter.h"
#include "core/DownloadService.h"
#include "core/InstaladorConfig.h"
#include "core/StageProgress.h"
#include "mysql/DefaultProcessRunner.h"
#include "mysql/MySqlDetector.h"
#include "mysql/MySqlImporter.h"
#include "mysql/MySqlLocator.h"
#include "Principal.h"
#include "views/cards/CardDownload.h"
#include "views/cards/CardFim.h"
#include "views/cards/CardImport.h"
#include "views/cards/CardMysql.h"
#include "views/cards/CardPasta.h"
#include "views/cards/ExibicaoProgresso.h"
#include "views/Dialogos.h"
#include "views/FocoDeJob.h"
#include "views/jobs/FalhaDeJob.h"
#include "views/jobs/JobImport.h"
#include "views/jobs/JobMysql.h"
#include "views/jobs/JobMysqlInstalador.h"
#include "views/jobs/ValidacaoPasta.h"
#include "views/painted/BadgeEtapa.h"
#include "views/painted/BarraTitulo.h"
#include "views/painted/BotaoChrome.h"
#include "views/painted/PainelBorda.h"
#include "views/painted/TrilhaLateral.h"
#include "views/theme/FabricaWidgets.h"
#include "views/ThreadUi.h"
// Download step.
#include "core/DownloadService.h"
#include "core/StageProgress.h"
#include "remote/ClienteApi.h"
#include "views/jobs/JobDownload.h"

namespace {

auto& logger() {
    static auto l = nortavo::log::get("nortavo.instalador.views.FrmInstalador");
    return l;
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
    mysqlDetector = std::make_shared<MySqlDetector>(std::make_shared<DefaultProcessRunner>(),
                                                    std::make_shared<MySqlLocator>());
    mysqlImporter = std::make_shared<MySqlImporter>(std::make_shared<DefaultProcessRunner>(),
                                                    std::make_shared<MySqlLocator>());
    setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
    initComponents();
    configurarJanela();
    configurarArrastar();
    irParaEtapa(0);
    logger()->info("FrmInstalador inicializado \u2014 redesign wizard trilha lateral");
}

// A job may still use the window's members and widgets: it is stopped and
// joined before any of them goes.
FrmInstalador::~FrmInstalador() { executor.pararEAguardar(); }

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
    connect(barra->btnMinimizar, &QAbstractButton::clicked, this, [this] { showMinimized(); });
    connect(barra->btnFechar, &QAbstractButton::clicked, this, [this] { sair(); });
    return barra;
}

void FrmInstalador::configurarJanela() {
    setWindowTitle(QStringLiteral("Nortavo - Instalador"));
    const QIcon icone(QStringLiteral(":/icons/icon.png"));
    if (!icone.isNull()) setWindowIcon(icone);
    setMinimumSize(720, 480);
    setFixedSize(760, 520);  // the packed size; the window is not resizable
    if (QScreen* tela = QGuiApplication::primaryScreen()) {
        QRect r = frameGeometry();
        r.moveCenter(tela->availableGeometry().center());
        move(r.topLeft());
    }
    // Rounded outline, corner radius 6; a platform without shaped windows
    // keeps the rectangle.
    QPainterPath contorno;
    contorno.addRoundedRect(QRectF(0, 0, width(), height()), 6, 6);
    setMask(QRegion(contorno.toFillPolygon().toPolygon()));
}

void FrmInstalador::configurarArrastar() { barraTitulo->installEventFilter(this); }

bool FrmInstalador::eventFilter(QObject* alvo, QEvent* e) {
    if (alvo == barraTitulo) {
        if (e->type() == QEvent::MouseButtonPress) {
            dragPoint = static_cast<QMouseEvent*>(e)->position().toPoint();
        } else if (e->type() == QEvent::MouseMove && static_cast<QMouseEvent*>(e)->buttons() != Qt::NoButton) {
            const QPoint p = static_cast<QMouseEvent*>(e)->position().toPoint();
            move(x() + p.x() - dragPoint.x(), y() + p.y() - dragPoint.y());
        }
    }
    return QWidget::eventFilter(alvo, e);
}

// --- step trail ----------------------------------------------------------------

QWidget* FrmInstalador::criarTrilhaLateral() {
    trilha = new TrilhaLateral(QStringList(ETAPA_NOMES.begin(), ETAPA_NOMES.end()),
                               QStringList(ETAPA_SUBLABEL.begin(), ETAPA_SUBLABEL.end()));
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
    registrarCard(CARD_KEYS[0], criarCardPasta());
    registrarCard(CARD_KEYS[1], criarCardDownload());
    registrarCard(CARD_KEYS[2], criarCardMysql());
    registrarCard(CARD_KEYS[3], criarCardImport());
    registrarCard(CARD_KEYS[4], criarCardFim());
    return pnlCards;
}

QWidget* FrmInstalador::criarCardPasta() {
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
    progressDownload = std::make_shared<StageProgress>(std::make_shared<ExibicaoProgresso>(barDownload, lblDownloadEta),
                                                       ExibicaoProgresso::posterUi());
    connect(btnIniciarDownload, &QPushButton::clicked, this, [this] { iniciarDownload(); });
    return card;
}

QWidget* FrmInstalador::criarCardMysql() {
    auto* card = new CardMysql;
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
    indiceCard.insert(chave, cardLayout->addWidget(card));
}

QString FrmInstalador::cardVisivel() const { return indiceCard.key(cardLayout->currentIndex()); }

// --- the steps' own work plugs in here ----------------------------------------

void FrmInstalador::validarEAvancarPasta() {
    const ValidacaoPasta::Resultado r = ValidacaoPasta::validar(txtPasta->text());
    if (!r.erro.isEmpty()) {
        setStatusPasta(r.erro, COR_ERRO);
        return;
    }
    std::error_code ec;
    if (std::filesystem::exists(r.pasta / "Nortavo.exe", ec) &&
        !dialogos.confirmar(this, QStringLiteral("Instalacao existente"),
                            QStringLiteral("A pasta ja contem uma instalacao do Nortavo.\nDeseja reinstalar/atualizar?")))
        return;
    pastaInstalacao = r.pasta;
    setStatusPasta(QStringLiteral("Pasta validada com sucesso."), COR_SUCESSO_TEXTO);
    logger()->info("Pasta de instalacao definida: {}", nortavo::plataforma::textoCaminho(pastaInstalacao).toStdString());
    irParaEtapa(1);
}
void FrmInstalador::iniciarDownload() {
    downloadIniciado = true;
    focoDeJob.desativar(btnIniciarDownload);
    logDownload->clear();
    appendLog(logDownload, QStringLiteral("Iniciando download..."));

    // The job keeps the folder of this moment, whatever step 0 chooses later.
    const std::filesystem::path pasta = pastaInstalacao;
    auto api = std::make_shared<ClienteApi>(settings.releaseBaseUrl, Principal::getInstallerToken());
    auto servico = std::make_shared<DownloadService>(api, pasta, InstaladorConfig::tmpDumpDir(pasta));
    progressDownload->begin(0, QStringLiteral("Calculando tamanho dos arquivos..."));

    // The follow-ups are posted with the window as context, after the job's
    // last refresh and log line, so they run after them.
    auto aoConcluir = [this] {
        QMetaObject::invokeMethod(
            this,
            [this] {
                downloadConcluido = true;
                appendLog(logDownload, QStringLiteral("\nDownload concluido! Clique em Avancar."));
                atualizarBotoesRodape();
            },
            Qt::QueuedConnection);
    };
    auto aoFalhar = [this](const QString& mensagem) {
        QMetaObject::invokeMethod(
            this,
            [this, mensagem] {
                downloadIniciado = false;
                progressDownload->finish(QStringLiteral("Falha no download."));
                appendLog(logDownload, QStringLiteral("\n[ERRO] ") + mensagem);
                focoDeJob.reativar(btnIniciarDownload);
            },
            Qt::QueuedConnection);
    };
    // The window joins the worker before its widgets go, so the area outlives the job.
    auto log = [area = logDownload](const QString& linha) { appendLog(area, linha); };
    executor.enfileirar(JobDownload(std::move(servico), pasta, JdkInstaller(JdkInstaller::Ambiente::padrao(settings)),
                                    progressDownload, std::move(log), std::move(aoConcluir), std::move(aoFalhar)));
}
void FrmInstalador::iniciarImport() {
    importIniciado = true;
    focoDeJob.desativar(btnIniciarImport);
    atualizarBotoesRodape();
    logImport->clear();
    appendLog(logImport, QStringLiteral("Iniciando import..."));
    const std::filesystem::path dump = InstaladorConfig::tmpDumpDir(pastaInstalacao);
    // Blocks the UI thread for at most the check's time-out.
    if (mysqlImporter->isDatabasePopulado(dbHost, dbPort, dbUsuario, dbSenha, dbDatabase) &&
        !dialogos.confirmar(this, QStringLiteral("Banco ja populado"),
                            QStringLiteral("O banco '%1' ja contem dados.\nDeseja sobrescrever?").arg(dbDatabase))) {
        appendLog(logImport, QStringLiteral("Import cancelado pelo usuario."));
        importIniciado = false;
        focoDeJob.reativar(btnIniciarImport);
        return;
    }
    const auto postar = [this](std::function<void()> f) {
        QMetaObject::invokeMethod(this, std::move(f), Qt::QueuedConnection);
    };
    JobImport::Janela janela{
        .dadosConexao = [this] { return DadosConexao{dbHost, dbPort, dbUsuario, dbSenha, dbDatabase}; },
        .resultado =
            [this](const MySqlImporter::ResultadoImport& r) {
                if (r.sucesso) {
                    progressImport->finish(QStringLiteral("Import concluido."));
                    appendLog(logImport, QStringLiteral("\n[OK] ") + r.mensagem);
                    importConcluido = true;
                    DownloadService::limparTemp(pastaInstalacao);
                    appendLog(logImport, QStringLiteral("Pasta temporaria (.instalador-tmp) removida."));
                    atualizarBotoesRodape();
                } else {
                    progressImport->finish(QStringLiteral("Falha no import."));
                    appendLog(logImport, QStringLiteral("\n[ERRO] ") + r.mensagem);
                    importIniciado = false;
                    focoDeJob.reativar(btnIniciarImport);
                }
            },
        .falha =
            [this](const QString& mensagem) {
                importIniciado = false;
                progressImport->finish(QStringLiteral("Erro inesperado."));
                appendLog(logImport, QStringLiteral("\n[ERRO] ") + mensagem);
                focoDeJob.reativar(btnIniciarImport);
            },
        .postar = postar};
    QPlainTextEdit* area = logImport;
    executor.enfileirar(JobImport(mysqlImporter, progressImport,
                                  [area](const QString& linha) { appendLog(area, linha); }, dump, std::move(janela)));
}
void FrmInstalador::prepararCardFim() {
    const QString pasta = nortavo::plataforma::textoCaminho(pastaInstalacao);
    try {
        NortavoPropertiesWriter(pastaInstalacao, settings).gravar(dbHost, dbPort, dbUsuario, dbSenha, dbDatabase);
        logger()->info("[FrmInstalador] nortavo.properties gravado em {}", pasta.toStdString());
    } catch (const std::exception& e) {
        const QString msg = falhaDeJob::mensagem(std::current_exception());
        nortavo::log::comFalha(*logger(), spdlog::level::err,
                               "[FrmInstalador] Falha ao gravar nortavo.properties: " + msg.toStdString(), e);
        // A summary from an earlier visit would claim a configuration that was not written.
        lblFimPasta->setText(QStringLiteral("..."));
        lblFimBanco->setText(QStringLiteral("..."));
        QMetaObject::invokeMethod(
            this,
            [this, msg] {
                dialogos.erro(this, QStringLiteral("Erro na finalizacao"),
                              QStringLiteral("Falha ao gravar nortavo.properties:\n") + msg);
            },
            Qt::QueuedConnection);
        return;
    }

    try {
        deletarDiretorioRecursivo(InstaladorConfig::tmpDumpDir(pastaInstalacao).parent_path());
    } catch (const nortavo::IoError& e) {
        logger()->warn("[FrmInstalador] Nao foi possivel remover pasta temp: {}", falhaDeJob::mensagem(std::current_exception()).toStdString());
    }

    const QString banco = dbDatabase + QStringLiteral("  \u00B7  tabelas importadas") + QStringLiteral(" (banco populado)");
    QMetaObject::invokeMethod(
        this,
        [this, pasta, banco] {
            lblFimPasta->setText(pasta);
            lblFimBanco->setText(banco);
        },
        Qt::QueuedConnection);
}

void FrmInstalador::escolherPasta() {
    const QString texto = txtPasta->text().trimmed();
    const QString inicial = texto.isEmpty() ? nortavo::plataforma::pastaInstalacaoPadrao() : texto;
    const std::optional<QString> escolhida =
        dialogos.escolherPasta(this, QStringLiteral("Selecione a pasta de instalacao"), inicial);
    if (escolhida) txtPasta->setText(QDir::toNativeSeparators(QDir(*escolhida).absolutePath()));
}
void FrmInstalador::baixarEAbrirMysqlMsi() {
    focoDeJob.desativar(btnBaixarMysql);
    btnBaixarMysql->setText(QStringLiteral("Baixando MySQL..."));
    setStatusMysql(QStringLiteral("Baixando o instalador do MySQL 8..."), COR_MUTED);
    const auto restaurarBotao = [this] {
        btnBaixarMysql->setText(QStringLiteral("Baixar instalador do MySQL 8"));
        focoDeJob.reativar(btnBaixarMysql);
    };
    JobMysqlInstalador::Janela janela{
        .sucesso =
            [this, restaurarBotao] {
                setStatusMysql(QStringLiteral("Instalador do MySQL aberto. Conclua a instalacao e depois clique em "
                                              "'Verificar conexao'."),
                               QColor(0xFA, 0xCC, 0x15));
                restaurarBotao();
            },
        .falha =
            [this, restaurarBotao](const QString& mensagem) {
                setStatusMysql(QStringLiteral("Falha ao baixar: ") + mensagem +
                                   QStringLiteral(" \u2014 verifique a conexao com a internet."),
                               COR_ERRO);
                restaurarBotao();
            },
        .postar = [this](std::function<void()> f) {
            QMetaObject::invokeMethod(this, std::move(f), Qt::QueuedConnection);
        }};
    executor.enfileirar(JobMysqlInstalador(JobMysqlInstalador::urlPacote(settings.mysqlPackageBaseUrl),
                                           pastaInstalacao, settings.mysqlPackageSha256, std::move(janela)));
}

void FrmInstalador::verificarConexaoMysql() {
    focoDeJob.desativar(btnVerificarMysql);
    mysqlValidado = false;
    atualizarBotoesRodape();
    setStatusMysql(QStringLiteral("Verificando servico MySQL..."), COR_MUTED);
    JobMysql::Janela janela{
        .lerFormulario =
            [this] {
                const DadosConexao d = JobMysql::lerFormulario(
                    txtMysqlHost->text(), txtMysqlPort->text(), txtMysqlUsuario->text(), txtMysqlDatabase->text(),
                    chkSenhaCustom->isChecked(), txtMysqlSenha->text(), settings.defaultMysqlPassword);
                dbHost = d.host;
                dbPort = d.porta;
                dbUsuario = d.usuario;
                dbDatabase = d.database;
                dbSenha = d.senha;
            },
        .dadosConexao = [this] { return DadosConexao{dbHost, dbPort, dbUsuario, dbSenha, dbDatabase}; },
        .servicoAusente =
            [this] {
                setStatusMysql(
                    QStringLiteral("MySQL 8 nao detectado. Instale e inicie o servico MySQL80 e tente novamente."),
                    COR_ERRO);
                focoDeJob.reativar(btnVerificarMysql);
            },
        .servicoDetectado =
            [this] { setStatusMysql(QStringLiteral("Servico detectado. Testando conexao..."), COR_MUTED); },
        .resultado =
            [this](const MySqlDetector::ResultadoConexao& r) {
                if (r.sucesso) {
                    // A parked focus goes on to "Instalar", in the footer refresh below.
                    btnVerificarMysql->setEnabled(true);
                    setStatusMysql(QStringLiteral("MySQL 8 conectado"), COR_SUCESSO_TEXTO);
                } else {
                    focoDeJob.reativar(btnVerificarMysql);
                    setStatusMysql(QStringLiteral("Falha: ") + r.mensagem, COR_ERRO);
                }
                mysqlValidado = r.sucesso;
                atualizarBotoesRodape();
            },
        .postar = [this](std::function<void()> f) {
            QMetaObject::invokeMethod(this, std::move(f), Qt::QueuedConnection);
        }};
    executor.enfileirar(JobMysql(mysqlDetector, std::move(janela)));
}

void FrmInstalador::setStatusMysql(const QString& texto, const QColor& cor) {
    lblMysqlStatus->setText(texto);
    FabricaWidgets::corTexto(lblMysqlStatus, cor);
}
void FrmInstalador::concluirEAbrirErp() {
    const std::filesystem::path exe = std::filesystem::absolute(pastaInstalacao / "Nortavo.exe");
    const QString texto = nortavo::plataforma::textoCaminho(exe);
    std::error_code ec;
    if (!std::filesystem::exists(exe, ec)) {
        dialogos.avisar(this, QStringLiteral("Arquivo nao encontrado"),
                        QStringLiteral("Nortavo.exe nao encontrado em:\n") + texto);
        dialogos.encerrarProcesso();
        return;
    }
    logger()->info("[FrmInstalador] Iniciando ERP: {}", texto.toStdString());
    try {
        nortavo::plataforma::iniciarDestacado(exe, pastaInstalacao);
    } catch (const nortavo::IoError& e) {
        const QString msg = falhaDeJob::mensagem(std::current_exception());
        nortavo::log::comFalha(*logger(), spdlog::level::err,
                               "[FrmInstalador] Falha ao iniciar ERP: " + msg.toStdString(), e);
        dialogos.erro(this, QStringLiteral("Erro"), QStringLiteral("Nao foi possivel iniciar o Nortavo:\n") + msg);
    }
    dialogos.encerrarProcesso();
}

void FrmInstalador::setStatusPasta(const QString& texto, const QColor& cor) {
    lblPastaStatus->setText(texto);
    FabricaWidgets::corTexto(lblPastaStatus, cor);
}

void FrmInstalador::deletarDiretorioRecursivo(const std::filesystem::path& pasta) {
    namespace fs = std::filesystem;
    std::error_code ec;
    const fs::file_status estado = fs::symlink_status(pasta, ec);
    if (!fs::exists(estado)) return;

    std::vector<fs::path> entradas{pasta};
    if (fs::is_directory(estado)) {
        // The iterator does not follow links: a link is deleted, never its target.
        fs::recursive_directory_iterator it(pasta, ec), fim;
        for (; !ec && it != fim; it.increment(ec)) entradas.push_back(it->path());
        if (ec)
            throw nortavo::IoError(
                (nortavo::plataforma::textoCaminho(pasta) + QStringLiteral(": ") + QString::fromStdString(ec.message()))
                    .toStdString());
    }
    // Descending order puts every entry before the folder that holds it.
    std::sort(entradas.begin(), entradas.end(), std::greater<>());
    for (const fs::path& entrada : entradas) fs::remove(entrada, ec);  // a failure leaves it; go on
}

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
    if (habilitado) focoDeJob.passarPara(btnAvancar);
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
    // A stopped job ends its child (a hung import's client) at once; give it
    // that moment, so the exit leaves no client running on.
    executor.esperarParada(std::chrono::seconds(5));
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
    std::condition_variable cv;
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
    const bool feita =
        nortavo::interrupcao::esperar(espera->cv, lock, [&] { return espera->fase == Espera::Fase::Feita; });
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
