'use strict';
// The extension's entry: starts `quorvex lsp` through VS Code's language
// client when a Jsonnet document opens, and registers the palette commands.
const vscode = require('vscode');
const { LanguageClient, ExecuteCommandRequest } = require('vscode-languageclient/node');
const { findServer } = require('./server_path');
const { evaluateArguments } = require('./evaluation_content');
const { EvaluationView } = require('./evaluation_view');

const section = 'quorvex';
const documentSelector = [{ language: 'jsonnet' }];
let output;
let client;
// Serialises starts and stops: a restart must not race a settings change.
let pending = Promise.resolve();

function workspaceDir() {
  const folder = vscode.workspace.workspaceFolders && vscode.workspace.workspaceFolders[0];
  return folder && folder.uri.scheme === 'file' ? folder.uri.fsPath : undefined;
}

async function reportMissingServer(configured) {
  const openSetting = 'Open Setting';
  const choice = await vscode.window.showErrorMessage(
    `Quorvex: the language server "${configured}" was not found or is not executable. ` +
      'Set quorvex.server.path to the quorvex binary.',
    openSetting,
  );
  if (choice === openSetting) {
    await vscode.commands.executeCommand('workbench.action.openSettings', `${section}.server.path`);
  }
}

async function start() {
  const configured = vscode.workspace.getConfiguration(section).get('server.path', 'quorvex');
  const command = findServer(configured, { workspaceDir: workspaceDir() });
  if (!command) {
    output.appendLine(`the server binary "${configured}" was not found or is not executable`);
    void reportMissingServer(configured);
    return;
  }
  output.appendLine(`starting ${command} lsp`);
  const next = new LanguageClient(
    section,
    'Quorvex',
    { command, args: ['lsp'], options: { cwd: workspaceDir() } },
    {
      documentSelector,
      // Every push carries the whole section, so no setting falls back to
      // its zero value on the server; a change in the Settings UI is pushed
      // at once.
      synchronize: { configurationSection: section },
      // The server's standard error (its log lines) goes here too.
      outputChannel: output,
    },
  );
  client = next;
  try {
    await next.start();
  } catch (error) {
    output.appendLine(`the server did not start: ${error && error.message ? error.message : error}`);
    const show = 'Show Output';
    void vscode.window
      .showErrorMessage('Quorvex: the language server did not start; its output tells why.', show)
      .then((choice) => choice === show && output.show(true));
  }
}

async function stop() {
  const running = client;
  client = undefined;
  if (!running) return;
  try {
    await running.stop();
  } catch (error) {
    output.appendLine(`stopping the server: ${error && error.message ? error.message : error}`);
  }
}

function queue(step) {
  pending = pending.then(step, step);
  return pending;
}

async function evaluate(documentUri) {
  await pending;
  if (!client || !client.isRunning()) throw new Error('the language server is not running');
  return client.sendRequest(ExecuteCommandRequest.type, {
    command: 'quorvex.evaluate',
    arguments: evaluateArguments(documentUri),
  });
}

function activate(context) {
  output = vscode.window.createOutputChannel('Quorvex');
  const view = new EvaluationView(evaluate);
  context.subscriptions.push(
    output,
    ...view.register(),
    vscode.commands.registerCommand('quorvex.showEvaluation', async () => {
      const editor = vscode.window.activeTextEditor;
      if (!editor || editor.document.languageId !== 'jsonnet') {
        void vscode.window.showInformationMessage('Quorvex: open a Jsonnet document to evaluate it.');
        return;
      }
      await view.show(editor);
    }),
    vscode.commands.registerCommand('quorvex.restartServer', () => queue(async () => {
      await stop();
      await start();
    })),
    vscode.commands.registerCommand('quorvex.showOutput', () => output.show(true)),
    vscode.workspace.onDidChangeConfiguration((event) => {
      if (event.affectsConfiguration(`${section}.server.path`)) {
        void queue(async () => {
          await stop();
          await start();
        });
      }
      // Other settings reach the server through the client's own push of the
      // whole section, after which the server publishes every open document's
      // diagnostics again.
    }),
  );
  return queue(start);
}

function deactivate() {
  return queue(stop);
}

module.exports = { activate, deactivate };
