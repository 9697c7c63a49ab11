/*
 * Shows installer cards on their own, at the size they have in the window, and checks their first
 * texts, style classes, positions and some painted colours. mostrar builds a card and waits until
 * it is exposed and laid out, so that positions can be read at once. A test that then changes a
 * text, a size or a visible row waits on layoutAssentado again before it measures. The expected
 * numbers come mostly from a card 570 wide with margins of 28, which leaves 514 for the content
 * and puts its right edge at 542.
 */
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <gtest/gtest.h>

#include "ImpressaoQt.h"
#include "LayoutAssentado.h"
#include "Pixels.h"
#include "views/cards/CardDownload.h"
#include "views/cards/CardFim.h"
#include "views/cards/CardImport.h"
#include "views/cards/CardMysql.h"
#include "views/cards/CardPasta.h"
#include "views/painted/IconeSucesso.h"
#include "views/theme/Paleta.h"

namespace {

// Cards are shown at the size they get in the window: 760 minus the 190 trail.
template <typename Card, typename... Args>
std::unique_ptr<Card> mostrar(Args&&... args) {
    // The theme goes in before the card is built, so the sizes measured later are those of themed
    // widgets.
    pixels::garantirTema();
    auto c = std::make_unique<Card>(std::forward<Args>(args)...);
    c->resize(570, 420);
    c->show();
    // EXPECT and not ASSERT, because a fatal assertion returns without a value and this function
    // has to return the card.
    EXPECT_TRUE(QTest::qWaitForWindowExposed(c.get()));
    EXPECT_TRUE(layoutAssentado());
    return c;
}

}  // namespace

TEST(Cards, FolderCardShowsTheGivenFolderAndAnEmptyStatus) {
    auto c = mostrar<CardPasta>(QStringLiteral("C:\\Nortavo"));
    EXPECT_EQ(c->txtPasta->text(), QStringLiteral("C:\\Nortavo"));
    EXPECT_EQ(c->lblPastaStatus->text(), QStringLiteral(" "));
    EXPECT_EQ(c->btnProcurar->text(), QStringLiteral("Procurar..."));
    EXPECT_EQ(c->btnProcurar->property("class").toString(), QStringLiteral("outline-neutral"));
    // The field takes the row's width up to the button, 6 pixels away, at the right margin.
    EXPECT_EQ(c->txtPasta->mapTo(c.get(), QPoint()).x(), 28);
    // QRect::right() is the last pixel inside, one less than x plus width. A field at 0 with width
    // 400 has right() 399, so with the 1 and the gap of 6 the button starts at 406.
    EXPECT_EQ(c->txtPasta->geometry().right() + 1 + 6, c->btnProcurar->x());
    // x() is relative to the parent widget, so mapTo turns the button's right edge into card
    // coordinates before it is compared with the margin.
    EXPECT_EQ(c->btnProcurar->mapTo(c.get(), QPoint(c->btnProcurar->width(), 0)).x(), 570 - 28);
    // The requirement lines are looked up by text among all labels in the card, so their order and
    // nesting do not matter.
    const auto labels = c->findChildren<QLabel*>();
    QStringList textos;
    for (auto* l : labels) textos << l->text();
    EXPECT_TRUE(textos.contains(QStringLiteral("  Pasta com permissao de escrita")));
    EXPECT_TRUE(textos.contains(QStringLiteral("  Requer ~1,2 GB livres")));
    EXPECT_TRUE(textos.contains(
        QStringLiteral("Escolha o diretorio onde o ERP Nortavo sera instalado. Recomendado: C:\\Nortavo")));
}

TEST(Cards, DownloadAndImportCardsBeforeTheirJobs) {
    auto d = mostrar<CardDownload>();
    auto i = mostrar<CardImport>();
    // Pointers only: the widgets belong to the two cards held by d and i, which must outlive the
    // table.
    struct Caso {
        CardProgresso* card;
        QProgressBar* bar;
        QLabel* eta;
        QPlainTextEdit* log;
        QPushButton* btn;
        QString titulo, botao;
    };
    const Caso casos[] = {
        {d.get(), d->barDownload, d->lblDownloadEta, d->logDownload, d->btnIniciarDownload,
         "Download dos artefatos", "Iniciar Download"},
        {i.get(), i->barImport, i->lblImportEta, i->logImport, i->btnIniciarImport, "Importar banco base",
         "Iniciar Import"},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.titulo.toStdString());
        // Both names must lead to the same widget, or the track checked through barra would not be
        // that of the bar measured here.
        EXPECT_EQ(c.bar, c.card->barra);
        EXPECT_EQ(c.bar->value(), 0);
        EXPECT_EQ(c.bar->minimum(), 0);
        EXPECT_EQ(c.bar->maximum(), 100);
        // The bar's own y is put into the expected rectangle, so this checks only x, width and
        // height. With a font 15 high the bar is 15 high and its track starts at (15 - 8) / 2 = 3.
        EXPECT_FALSE(c.bar->isTextVisible());
        // Full width; as high as a line of its font, its track 8 high in the middle.
        EXPECT_EQ(c.bar->geometry(), QRect(28, c.bar->y(), 570 - 56, std::max(8, c.bar->fontMetrics().height())));
        EXPECT_EQ(c.card->barra->retanguloTrilho(), QRect(0, (c.bar->height() - 8) / 2, 570 - 56, 8));
        EXPECT_EQ(c.eta->text(), QStringLiteral("Aguardando inicio..."));
        EXPECT_TRUE(c.log->toPlainText().isEmpty());
        EXPECT_EQ(c.btn->text(), c.botao);
        EXPECT_EQ(c.btn->property("class").toString(), QStringLiteral("primary"));
        // Gaps: 12 above the bar, 8 to the status, 4 to the log, 20 to the button at the left.
        EXPECT_EQ(c.eta->y(), c.bar->geometry().bottom() + 1 + 8);
        EXPECT_EQ(c.log->y(), c.eta->geometry().bottom() + 1 + 4);
        EXPECT_EQ(c.btn->y(), c.log->geometry().bottom() + 1 + 20);
        EXPECT_EQ(c.btn->x(), 28);
        // Checked from the bottom up: the button ends at 392 whatever height the font gives the
        // rows above.
        EXPECT_EQ(c.btn->geometry().bottom() + 1, 420 - 28);  // the log takes the free height
        EXPECT_EQ(c.log->width(), 570 - 56);

        // Painted: an empty track of #282E3A.
        const QImage img = pixels::renderizarOpaco(*c.card);
        // The middle row of the bar lies inside the track, and column 300 lies well within its
        // span from 28 to 542.
        const int meio = c.bar->y() + c.bar->height() / 2;
        EXPECT_TRUE(pixels::perto(img.pixelColor(300, meio), QColor(0x28, 0x2E, 0x3A), 3));
        // One row below the bar's top is still above the track, as in a bar 15 high, where the
        // track starts at row 3. The card's background must show there, so the bar paints no box
        // of its own.
        EXPECT_TRUE(pixels::perto(img.pixelColor(300, c.bar->y() + 1), Paleta::COR_CONTEUDO, 3));
    }
    // A full bar paints teal.
    d->barDownload->setValue(100);
    // Rendered again, since the earlier image was taken with the bar at 0.
    const QImage img = pixels::renderizarOpaco(*d);
    EXPECT_TRUE(pixels::perto(img.pixelColor(300, d->barDownload->y() + d->barDownload->height() / 2), Paleta::COR_TEAL, 3));
}

TEST(Cards, LogAreaIsReadOnlyWrapsAndScrollsOnlyWhenNeeded) {
    auto d = mostrar<CardDownload>();
    QPlainTextEdit* log = d->logDownload;
    log->setFocus();
    // The keys go to the log itself and must leave it empty. Read-only stops typing but not
    // appendPlainText, which fills it below.
    QTest::keyClicks(log, "abc");
    EXPECT_TRUE(log->toPlainText().isEmpty());
    // The run of 400 letters has no blank to break at and is wider than the log, so it must wrap
    // inside the word for the horizontal bar to stay hidden.
    log->appendPlainText(QString(400, QLatin1Char('x')) + QStringLiteral(" e palavras ") + QString(30, 'y'));
    ASSERT_TRUE(layoutAssentado());
    EXPECT_FALSE(log->horizontalScrollBar()->isVisible());
    EXPECT_FALSE(log->verticalScrollBar()->isVisible());
    // Sixty lines at only 7 pixels each would already need 420, the height of the whole card, so
    // the log has to scroll vertically.
    for (int k = 0; k < 60; ++k) log->appendPlainText(QStringLiteral("linha %1").arg(k));
    ASSERT_TRUE(layoutAssentado());
    EXPECT_TRUE(log->verticalScrollBar()->isVisible());
    EXPECT_FALSE(log->horizontalScrollBar()->isVisible());
}

TEST(Cards, ConnectionFormDefaults) {
    auto c = mostrar<CardMysql>();
    const std::pair<QLineEdit*, const char*> campos[] = {
        {c->txtMysqlHost, "127.0.0.1"}, {c->txtMysqlPort, "3306"}, {c->txtMysqlUsuario, "root"},
        {c->txtMysqlDatabase, "sistema"}, {c->txtMysqlSenha, ""}};
    for (const auto& [campo, texto] : campos) EXPECT_EQ(campo->text(), QString::fromLatin1(texto));
    EXPECT_EQ(c->txtMysqlSenha->echoMode(), QLineEdit::Password);
    EXPECT_FALSE(c->chkSenhaCustom->isChecked());
    EXPECT_EQ(c->chkSenhaCustom->text(), QStringLiteral("Usar uma senha diferente da conexao padrao"));
    EXPECT_EQ(c->lblMysqlStatus->text(), QStringLiteral(" "));
    EXPECT_EQ(c->btnBaixarMysql->text(), QStringLiteral("Baixar instalador do MySQL 8"));
    EXPECT_EQ(c->btnVerificarMysql->text(), QStringLiteral("Verificar conexao"));
    EXPECT_EQ(c->btnBaixarMysql->property("class").toString(), QStringLiteral("outline-neutral"));
    EXPECT_EQ(c->btnVerificarMysql->property("class").toString(), QStringLiteral("primary"));
    // The second field column takes nearly all the extra width and ends at the right margin.
    EXPECT_GT(c->txtMysqlPort->width(), c->txtMysqlHost->width());
    EXPECT_EQ(c->txtMysqlPort->mapTo(c.get(), QPoint(c->txtMysqlPort->width(), 0)).x(), 570 - 28);
    // Both x values are relative to the parent, and being equal they put the two fields in one
    // column.
    EXPECT_EQ(c->txtMysqlHost->x(), c->txtMysqlUsuario->x());
    EXPECT_GE(c->txtMysqlHost->mapTo(c.get(), QPoint()).x(), 28 + 80 + 8);
}

TEST(Cards, CustomPasswordRowKeepsItsPlaceAndEmptiesWhenUnticked) {
    auto c = mostrar<CardMysql>();
    EXPECT_FALSE(c->pnlSenhaCustom->isVisible());
    // Positions are taken while the password row is hidden and serve as the reference for each
    // later state.
    const QPoint status = c->lblMysqlStatus->pos();
    const QPoint botao = c->btnVerificarMysql->pos();
    // The hidden row still has a geometry, and the status starts at least 8 pixels below it. Its
    // space is therefore reserved before it is ever shown.
    EXPECT_GE(status.y(), c->pnlSenhaCustom->geometry().bottom() + 1 + 8);

    QTest::mouseClick(c->chkSenhaCustom, Qt::LeftButton);
    ASSERT_TRUE(layoutAssentado());
    ASSERT_TRUE(c->chkSenhaCustom->isChecked());
    EXPECT_TRUE(c->pnlSenhaCustom->isVisible());
    EXPECT_EQ(c->lblMysqlStatus->pos(), status);
    EXPECT_EQ(c->btnVerificarMysql->pos(), botao);
    // Something must be typed first, or the check after unticking would pass on a field that was
    // empty all along.
    c->txtMysqlSenha->setText(QStringLiteral("segredo"));

    QTest::mouseClick(c->chkSenhaCustom, Qt::LeftButton);
    ASSERT_TRUE(layoutAssentado());
    EXPECT_FALSE(c->pnlSenhaCustom->isVisible());
    EXPECT_TRUE(c->txtMysqlSenha->text().isEmpty());
    EXPECT_EQ(c->lblMysqlStatus->pos(), status);
    EXPECT_EQ(c->btnVerificarMysql->pos(), botao);

    // Ticking again must bring back an empty row: the earlier password is gone, not merely hidden.
    QTest::mouseClick(c->chkSenhaCustom, Qt::LeftButton);
    EXPECT_TRUE(c->pnlSenhaCustom->isVisible());
    EXPECT_TRUE(c->txtMysqlSenha->text().isEmpty());
}

// The status line keeps the height of two lines, so a longer status that
// wraps moves nothing below it.
TEST(Cards, MysqlStatusThatWrapsMovesNothingBelowIt) {
    auto c = mostrar<CardMysql>();
    QLabel* status = c->lblMysqlStatus;
    // Short and long texts alternate, so the button is checked both when the status grows and when
    // it shrinks back.
    const QString textos[] = {
        QStringLiteral("MySQL 8 conectado"),
        QStringLiteral("Instalador do MySQL aberto. Conclua a instalacao e depois clique em 'Verificar conexao'."),
        QStringLiteral(" "),
        QStringLiteral("MySQL 8 nao detectado. Instale e inicie o servico MySQL80 e tente novamente."),
    };
    // Taken while the status still holds its first text, before the loop changes it.
    const int botao = c->btnVerificarMysql->y();
    const int linha = status->fontMetrics().lineSpacing();
    for (const QString& t : textos) {
        SCOPED_TRACE(t.toStdString());
        status->setText(t);
        ASSERT_TRUE(layoutAssentado());
        EXPECT_EQ(c->btnVerificarMysql->y(), botao);
        // The whole text shows, from the top of the line.
        const QRect usado = status->fontMetrics().boundingRect(status->contentsRect(), Qt::TextWordWrap, t);
        // boundingRect returns the space the wrapped text needs, even beyond the rectangle it was
        // given, so a text too tall for the label is noticed here.
        EXPECT_LE(usado.height(), status->height());
        EXPECT_EQ(usado.top(), status->contentsRect().top());
    }
    // The longest of them does take the second line.
    status->setText(textos[1]);
    // Keeps the loop above meaningful: if this text fitted on one line, no status would have
    // wrapped and the fixed button would prove little.
    EXPECT_GT(status->fontMetrics().boundingRect(status->contentsRect(), Qt::TextWordWrap, textos[1]).height(),
              linha);
}

TEST(Cards, FinalCardSummaryAndIcon) {
    auto c = mostrar<CardFim>();
    // Both summary values show "..." on a card that has been given no folder or database yet.
    EXPECT_EQ(c->lblResumoPasta->text(), QStringLiteral("..."));
    EXPECT_EQ(c->lblResumoBanco->text(), QStringLiteral("..."));
    EXPECT_EQ(c->lblTitulo->text(), QStringLiteral("Instalacao concluida"));
    // Centred, the icon starts at (570 - 64) / 2 = 253; at the width of 900 used below it starts
    // at 418.
    EXPECT_EQ(c->icone->geometry(), QRect((570 - 64) / 2, 40, 64, 64));
    EXPECT_EQ(c->btnAbrirErp->size(), QSize(200, 38));
    EXPECT_EQ(c->btnAbrirErp->text(), QStringLiteral("Abrir o Nortavo"));
    EXPECT_EQ(c->btnAbrirErp->x(), (570 - 200) / 2);
    EXPECT_EQ(c->pnlResumo->x(), 28);
    EXPECT_EQ(c->pnlResumo->width(), 570 - 56);
    // A wider card keeps the icon a centred 64-pixel circle.
    c->resize(900, 420);
    ASSERT_TRUE(layoutAssentado());
    EXPECT_EQ(c->icone->geometry(), QRect((900 - 64) / 2, 40, 64, 64));

    // Only the panel is rendered, so pixel (0, 0) is its own corner and not that of the card.
    const QImage img = pixels::renderizarOpaco(*c->pnlResumo);
    // One point on the left edge and one on the top edge must have the border colour, and (4, 4)
    // must already be filling. The rgb() values are compared exactly, without the tolerance used
    // for the bars.
    EXPECT_EQ(img.pixelColor(0, 5).rgb(), Paleta::COR_CAMPO_BORDA.rgb());
    EXPECT_EQ(img.pixelColor(5, 0).rgb(), Paleta::COR_CAMPO_BORDA.rgb());
    EXPECT_EQ(img.pixelColor(4, 4).rgb(), QColor(0x1A, 0x1E, 0x2A).rgb());
}
