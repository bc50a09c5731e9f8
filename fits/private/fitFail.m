function fitFail(fitName, mnemonic, format, varargin)
% Raises the error FITNAME:MNEMONIC, its message prefixed with the fit's name.
  error([fitName ':' mnemonic], ['%s: ' format], fitName, varargin{:});
end
