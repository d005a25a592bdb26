Shader "Seed/Programs" {
SubShader {
	Pass {
		Tags { "LightMode" = "ForwardBase" }
		Program "vp" {
			SubProgram "gles " {
				Keywords { "DIRECTIONAL" "SHADOWS_OFF" }
				Bind "vertex" Vertex Bind "normal" Normal Bind "texcoord" TexCoord0
				Matrix 0 [glstate_matrix_mvp] Vector 4 [_MainTex_ST] Float 5 [_Shininess]
				ConstBuffer "Globals" 64 Vector 0 [_Color] Matrix 16 [_Object2World] 3
				BindCB "Globals" 0
				"!!GLES
#ifdef VERTEX
void main() { gl_Position = vec4(0.0); }
#endif
#ifdef FRAGMENT
void main() { gl_FragColor = vec4(1.0); }
#endif
"
			}
			SubProgram "opengl " { "!!ARBvp1.0 END" }
		}
		Program "fp" {
			SubProgram "gles " { SetTexture 0 [_MainTex] 2D SetTexture [_Cube] Cube "!!GLES" }
			SubProgram { "!!GLES any" }
		}
	}
}
Fallback Off
}
