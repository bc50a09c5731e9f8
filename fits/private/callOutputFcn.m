function stop = callOutputFcn(outputFcn, info)
% Calls a fit's outputFcn (if any) with INFO; STOP is true when it returned logical true. A
% function of no outputs is called without asking for one, so that a logger need return
% nothing, and a value that is not a logical (fprintf's count, a plot's handle) never stops.
  stop = false;
  if isempty(outputFcn)
    return;
  end
  if nargout(outputFcn) == 0
    outputFcn(info);
    return;
  end
  try
    value = outputFcn(info);
  catch err
    % An anonymous function around a call of no outputs refuses to give one before it runs
    % (Octave's error, then MATLAB's).
    if ~(strcmp(err.identifier, 'Octave:invalid-fun-call') && ~isempty(strfind(err.message, 'too many outputs'))) ...
        && ~strcmp(err.identifier, 'MATLAB:maxlhs')
      rethrow(err);
    end
    outputFcn(info);
    return;
  end
  stop = islogical(value) && isscalar(value) && value;
end
