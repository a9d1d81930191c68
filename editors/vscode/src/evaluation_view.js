'use strict';
// "Quorvex: Evaluate": the active document's output in a read-only JSON
// editor beside it. The view is a virtual document, asked again whenever its
// source document is saved.
const vscode = require('vscode');
const { scheme, viewText, evaluateArguments } = require('./evaluation_content');

class EvaluationView {
  // evaluate(documentUri) answers the server's `{"output": ...}` or throws.
  constructor(evaluate) {
    this.evaluate = evaluate;
    this.changed = new vscode.EventEmitter();
    this.onDidChange = this.changed.event;
  }

  register() {
    return [
      this.changed,
      vscode.workspace.registerTextDocumentContentProvider(scheme, this),
      vscode.workspace.onDidSaveTextDocument((document) => this.refresh(document.uri)),
    ];
  }

  // The view of a document is named after it with ".json" appended, so that
  // its tab reads like the file; the query keeps the document's own URI.
  static addressOf(documentUri) {
    return vscode.Uri.from({ scheme, path: `${documentUri.path}.json`, query: documentUri.toString() });
  }

  async provideTextDocumentContent(address) {
    const source = vscode.Uri.parse(address.query, true);
    try {
      // The server evaluates open documents only.
      await vscode.workspace.openTextDocument(source);
      return viewText(await this.evaluate(source.toString()));
    } catch (error) {
      return viewText(undefined, error);
    }
  }

  refresh(documentUri) {
    for (const document of vscode.workspace.textDocuments) {
      if (document.uri.scheme === scheme && document.uri.query === documentUri.toString()) {
        this.changed.fire(document.uri);
      }
    }
  }

  async show(editor) {
    const address = EvaluationView.addressOf(editor.document.uri);
    const wasOpen = vscode.workspace.textDocuments.some((d) => d.uri.toString() === address.toString());
    let view = await vscode.workspace.openTextDocument(address);
    if (view.languageId !== 'json') view = await vscode.languages.setTextDocumentLanguage(view, 'json');
    // A view already open shows the newest evaluation, saved or not.
    if (wasOpen) this.changed.fire(address);
    await vscode.window.showTextDocument(view, { viewColumn: vscode.ViewColumn.Beside, preserveFocus: true });
  }
}

module.exports = { EvaluationView };
